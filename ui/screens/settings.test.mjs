import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  SETTINGS, UPDATE, calls, coveredControls, openApp, progress, reachable, screenshot, signedInCommands, useBrowser,
} from './harness.mjs';

const app = useBrowser();

async function openSettings(extra = {}, settings = SETTINGS) {
  const page = await openApp(app.browser, app.url, { commands: { ...signedInCommands(settings), ...extra } });
  await page.getByTestId('main-screen').waitFor();
  await page.getByRole('button', { name: settings.language === 'en' ? 'Settings' : 'Настройки' }).click();
  await page.getByTestId('settings-page').waitFor();
  return page;
}

describe('memory slider', () => {
  for (const { memory, max, scale } of [
    { memory: 8192, max: '8192', scale: ['1 ГБ', '2 ГБ', '3 ГБ', '4 ГБ', '5 ГБ', '6 ГБ', '7 ГБ', '8 ГБ'] },
    { memory: 16000, max: '15872', scale: ['1 ГБ', '3 ГБ', '5 ГБ', '7 ГБ', '9 ГБ', '11 ГБ', '13 ГБ', '16 ГБ'] },
  ]) {
    it(`labels the scale for a ${memory} MB machine`, async () => {
      const page = await openSettings({ get_system_memory_mb: { result: memory } });
      const slider = page.getByTestId('ram-slider');
      await page.waitForFunction((m) => document.querySelector('[data-testid="ram-slider"]').max === m, max);
      assert.deepEqual(await page.getByTestId('ram-scale').locator('li').allInnerTexts(), scale);
      assert.equal(await slider.inputValue(), '4096');
      // Each mark stands under the thumb's centre at its value: the marks
      // spread over the slider's range, the thumb (20 px) travels inside it.
      const offsets = await page.evaluate(() => {
        const input = document.querySelector('[data-testid="ram-slider"]');
        const box = input.getBoundingClientRect();
        const marks = [...document.querySelectorAll('[data-testid="ram-scale"] li')];
        return marks.map((mark, i) => {
          const thumb = box.left + 10 + ((box.width - 20) * i) / (marks.length - 1);
          const r = mark.getBoundingClientRect();
          return Math.round(Math.abs(r.left + r.width / 2 - thumb));
        });
      });
      assert.deepEqual(offsets, offsets.map(() => 0), `marks off the thumb by ${offsets} px`);
      if (memory === 8192) await screenshot(page, 'settings-slider-8192');

      // Keyboard steps move by 256 MB and update the heading and badge.
      await slider.focus();
      await page.keyboard.press('ArrowRight');
      assert.equal(await slider.inputValue(), '4352');
      assert.match(await page.locator('.settings-page h2').first().innerText(), /4352 МБ/);
      assert.equal(await page.getByTestId('ram-badge').innerText(), '4 ГБ');
      await page.close();
    });
  }
});

describe('language', () => {
  it('re-labels the pages before saving; cancel restores, save stores', async () => {
    const page = await openSettings();
    await page.getByRole('button', { name: 'English' }).click();
    assert.equal(await page.getByRole('heading', { name: 'Launcher settings' }).isVisible(), true);
    assert.equal(await page.getByRole('tab', { name: 'System' }).isVisible(), true);
    assert.equal(await page.getByTestId('language-code').innerText(), 'EN');
    assert.equal(await page.getByRole('button', { name: 'English' }).getAttribute('aria-pressed'), 'true');
    await screenshot(page, 'settings-language-en');

    // Cancel puts the saved language back everywhere.
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Начать играть' }).waitFor();

    // Save stores the working copy with the folder text.
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('button', { name: 'Українська' }).click();
    await page.getByTestId('folder-input').fill('D:\\Games\\Vellora');
    await page.getByRole('button', { name: 'Зберегти', exact: true }).click();
    await page.getByRole('button', { name: 'Почати гру' }).waitFor();
    const saved = (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
    assert.deepEqual(saved, [{ ...SETTINGS, language: 'uk', gameDirectory: 'D:\\Games\\Vellora' }]);
    await page.close();
  });

  it('"Save and return" saves, then returns', async () => {
    const page = await openSettings();
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('button', { name: 'Save and return' }).click();
    await page.getByRole('button', { name: 'Start game' }).waitFor();
    const saved = (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
    assert.deepEqual(saved, [{ ...SETTINGS, language: 'en' }]);
    await page.close();
  });

  it('stays on the page and says so when saving fails', async () => {
    const page = await openSettings({ save_settings: { error: 'settings locked' } });
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByTestId('notice').filter({ hasText: 'Не удалось сохранить настройки: settings locked' }).waitFor();
    assert.equal(await page.getByTestId('settings-page').isVisible(), true);
    await screenshot(page, 'settings-save-failed');
    await page.close();
  });
});

describe('Discord presence switch', () => {
  for (const { language, name, on, off, save, settingsButton, play } of [
    { language: 'ru', name: 'Показывать в Discord, во что я играю', on: 'Включено', off: 'Выключено', save: 'Сохранить',
      settingsButton: 'Настройки', play: 'Начать играть' },
    { language: 'en', name: 'Show what I play in Discord', on: 'Enabled', off: 'Disabled', save: 'Save',
      settingsButton: 'Settings', play: 'Start game' },
  ]) {
    it(`is on by default and saves off, then on again (${language})`, async () => {
      const settings = { ...SETTINGS, language };
      const page = await openSettings({}, settings);
      const toggle = page.getByRole('switch', { name });
      const saved = async () => (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
      assert.equal(await toggle.getAttribute('aria-checked'), 'true');
      assert.equal(await toggle.innerText(), on);
      await toggle.click();
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');
      assert.equal(await toggle.innerText(), off);
      if (language === 'en') await screenshot(page, 'settings-discord-off');
      await page.getByRole('button', { name: save, exact: true }).click();
      await page.getByRole('button', { name: play }).waitFor();
      assert.deepEqual(await saved(), [{ ...settings, discordPresence: false }]);

      // Reopened, the page shows the saved choice and turns it back on.
      await page.getByRole('button', { name: settingsButton }).click();
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');
      await toggle.click();
      await page.getByRole('button', { name: save, exact: true }).click();
      await page.getByRole('button', { name: play }).waitFor();
      assert.deepEqual(await saved(), [{ ...settings, discordPresence: false }, { ...settings, discordPresence: true }]);
      await page.close();
    });
  }
});

describe('layout at 1080x680', () => {
  it('shows the reset and verify buttons, the switches and the language card without scrolling, with nothing over them', async () => {
    const page = await openSettings();
    for (const control of [
      page.getByRole('button', { name: 'Сбросить файлы сборки' }),
      page.getByRole('button', { name: 'Проверить файлы' }),
      page.getByRole('button', { name: 'English' }),
      page.getByRole('switch', { name: 'Показывать в Discord, во что я играю' }),
      page.getByTestId('folder-input'),
      page.getByTestId('settings-save'),
    ]) {
      assert.equal(await reachable(control), true, await control.evaluate((el) => el.outerHTML.slice(0, 80)));
    }
    await screenshot(page, 'settings-layout');
    await page.close();
  });
});

describe('reset', () => {
  it('asks first and resets only on confirmation', async () => {
    const page = await openSettings();
    const resets = async () => (await calls(page)).filter((c) => c.command === 'reset_assembly_files').length;
    await page.getByTestId('reset-button').click();
    const dialog = page.getByRole('dialog', { name: 'Сбросить файлы сборки?' });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /Magic Tech/);
    await screenshot(page, 'reset-confirm');
    await dialog.getByRole('button', { name: 'Отмена' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await resets(), 0);
    await page.getByTestId('reset-button').click();
    await dialog.waitFor();
    // Escape answers wherever focus is, not only inside the dialog.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await resets(), 0);
    await page.getByTestId('reset-button').click();
    await dialog.getByRole('button', { name: 'Сбросить', exact: true }).click();
    await page.getByTestId('notice').filter({ hasText: 'Сброс сборки выполнен' }).waitFor();
    assert.equal(await resets(), 1);
    await page.close();
  });

  // The dialog names what goes and what stays; the player's worlds go only
  // when the player ticks the second choice, which starts unticked each time.
  for (const { language, settings, kept, none } of [
    { language: 'ru', settings: 'Настройки', kept: /Останутся: ваши миры/, none: /тоже будут удалены/ },
    { language: 'uk', settings: 'Налаштування', kept: /Залишаться: ваші світи/, none: /теж буде видалено/ },
    { language: 'en', settings: 'Settings', kept: /Kept: your worlds/, none: /will be deleted too/ },
  ]) {
    it(`keeps the player's worlds unless asked to delete them (${language})`, async () => {
      const page = await openApp(app.browser, app.url, { commands: signedInCommands({ ...SETTINGS, language }) });
      await page.getByTestId('main-screen').waitFor();
      await page.getByRole('button', { name: settings, exact: true }).click();
      const dialog = page.getByTestId('reset-dialog');
      const resets = async () =>
        (await calls(page)).filter((c) => c.command === 'reset_assembly_files').map((c) => c.args.deletePlayerData);

      await page.getByTestId('reset-button').click();
      assert.match(await page.getByTestId('reset-kept').innerText(), kept);
      await screenshot(page, `reset-keeps-worlds-${language}`);
      await dialog.locator('.btn-danger').click();
      await dialog.waitFor({ state: 'detached' });

      await page.getByTestId('reset-button').click();
      assert.equal(await page.getByTestId('reset-delete-mine').isChecked(), false);
      await page.getByTestId('reset-delete-mine').check();
      assert.match(await page.getByTestId('reset-kept').innerText(), none);
      await screenshot(page, `reset-deletes-worlds-${language}`);
      await dialog.locator('.btn-danger').click();
      await dialog.waitFor({ state: 'detached' });
      await page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'reset_assembly_files').length === 2);
      assert.deepEqual(await resets(), [false, true]);
      await page.close();
    });
  }

  it('is unavailable, like the launcher update, while an install runs', async () => {
    const page = await openSettings({
      install_assembly: { until: 'cancel_launch', error: 'cancelled', kind: 'cancelled',
        events: [{ at: 50, event: 'launcher://progress', payload: progress('install', 30, 'Скачано 1/9') }] },
      check_launcher_update: { result: { ...UPDATE, mandatory: false } },
    });
    await page.getByRole('button', { name: 'Сохранить', exact: true }).click();
    await page.getByTestId('play').click();
    await page.getByTestId('progress-card').waitFor();
    await page.getByRole('button', { name: 'Настройки' }).click();
    assert.equal(await page.getByTestId('reset-button').isDisabled(), true);
    assert.equal(await page.getByTestId('verify-button').isDisabled(), true);
    await page.getByRole('tab', { name: 'Инфо' }).click();
    await page.getByRole('button', { name: 'Проверить обновления' }).click();
    const install = page.getByTestId('update-panel').getByRole('button', { name: 'Установить обновление' });
    await install.waitFor();
    assert.equal(await install.isDisabled(), true);
    assert.deepEqual(await coveredControls(page), [], 'the card lies over none of the tabs or buttons');
    await page.close();
  });
});

describe('verify files', () => {
  const verifies = async (page) => (await calls(page)).filter((c) => c.command === 'install_assembly');

  it('reads every file of the selected server again and says when it is done', async () => {
    const page = await openSettings({
      install_assembly: { delay: 300, result: progress('ready', 100, 'Downloaded 1, reused 8, in 0.40s'),
        events: [{ at: 50, event: 'launcher://progress', payload: progress('install', 40, 'Проверено 4/9: mods/a.jar', { step: 'files' }) }] },
    });
    const verify = page.getByRole('button', { name: 'Проверить файлы' });
    assert.equal(await verify.getAttribute('title'), 'Заново прочитать все файлы выбранного сервера и скачать повреждённые');
    await verify.click();
    // While it runs nothing else may touch the files.
    await page.locator('[data-testid="progress-card"][data-step="files"]').waitFor();
    assert.equal(await verify.isDisabled(), true);
    assert.equal(await page.getByTestId('reset-button').isDisabled(), true);
    await screenshot(page, 'settings-verify-running');
    await page.getByTestId('notice').filter({ hasText: 'Файлы сборки проверены' }).waitFor();
    assert.equal(await page.getByTestId('progress-card').count(), 0);
    assert.equal(await verify.isEnabled(), true);
    const [call] = await verifies(page);
    assert.equal(call.args.verify, 'full');
    assert.equal(call.args.profile.name, 'magic-tech');
    assert.equal(call.args.gameDirectory, SETTINGS.gameDirectory);
    await screenshot(page, 'settings-verify-done');
    await page.close();
  });

  for (const { name, step, notice } of [
    { name: 'a failure', step: { error: 'disk on fire' }, notice: 'Не удалось проверить файлы: disk on fire' },
    { name: 'a cancel', step: { until: 'cancel_launch', error: 'cancelled', kind: 'cancelled' }, notice: 'Проверка файлов отменена' },
  ]) {
    it(`says so after ${name} and can run again`, async () => {
      const page = await openSettings({ install_assembly: step });
      await page.getByTestId('verify-button').click();
      if (step.until) await page.getByTestId('progress-card').getByRole('button', { name: 'Отменить' }).click();
      await page.getByTestId('notice').filter({ hasText: notice }).waitFor();
      assert.equal(await page.getByTestId('verify-button').isEnabled(), true);
      assert.equal(await page.getByTestId('progress-card').count(), 0);
      if (!step.until) await screenshot(page, 'settings-verify-failed');
      await page.close();
    });
  }
});

describe('update panel', () => {
  const cases = [
    {
      name: 'a failing check',
      answer: { error: 'updater endpoint unreachable', kind: 'network.unreachable' },
      shows: 'Не удалось проверить обновления: Нет связи с сервером. Проверьте подключение к интернету и попробуйте ещё раз.',
    },
    {
      name: 'a mandatory update',
      answer: {
        result: { currentVersion: '1.4.2', version: '1.5.0', body: 'Быстрее загрузка', dateUnix: null, target: 'windows-x86_64', downloadUrl: 'https://vellora.example/u.msi', mandatory: true },
      },
      shows: 'Доступно обновление: 1.5.0 (обязательно)',
    },
    { name: 'no update', answer: { result: null }, shows: 'Обновлений не найдено' },
  ];
  for (const { name, answer, shows } of cases) {
    it(`shows "${shows}" for ${name}`, async () => {
      const page = await openSettings({ check_launcher_update: [{ result: null }, { delay: 1000, ...answer }] });
      await page.getByRole('tab', { name: 'Инфо' }).click();
      const panel = page.getByTestId('update-panel');
      assert.match(await panel.innerText(), /Текущая версия: 1\.4\.2/);
      await panel.getByRole('button', { name: 'Проверить обновления' }).click();
      assert.equal(await panel.getByRole('button', { name: 'Проверяем...' }).isDisabled(), true);
      await panel.getByText(shows).waitFor();
      if (answer.error) {
        assert.equal(await page.getByTestId('update-error').innerText(), shows);
        await screenshot(page, 'settings-update-failed');
      }
      // One live region: the panel's news are read once.
      const live = await panel.evaluate((el) =>
        [el, ...el.querySelectorAll('*')].filter(
          (n) => (n.getAttribute('aria-live') ?? 'off') !== 'off' || ['alert', 'status', 'log'].includes(n.getAttribute('role')),
        ).length,
      );
      assert.equal(live, 1);
      assert.equal(await panel.getByRole('button', { name: 'Установить обновление' }).count(), answer.result ? 1 : 0);
      await page.close();
    });
  }
});

describe('hidden debug tab', () => {
  it('opens with the P key on a Russian or Ukrainian layout, where it types "з"', async () => {
    const page = await openSettings();
    await page.evaluate(() => document.activeElement?.blur());
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'з', code: 'KeyP', bubbles: true, cancelable: true })));
    await page.getByTestId('debug-tab').waitFor();
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'З', code: 'KeyP', shiftKey: true, bubbles: true })));
    await page.getByTestId('debug-tab').waitFor({ state: 'detached' });
    await page.close();
  });

  it('opens with P outside fields, not while typing, and locks on leaving', async () => {
    const page = await openSettings();
    const folder = page.getByTestId('folder-input');
    await folder.fill('C:\\');
    await folder.press('p');
    assert.equal(await folder.inputValue(), 'C:\\p');
    assert.equal(await page.getByRole('tab', { name: 'Debug' }).count(), 0);

    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('P');
    await page.getByTestId('debug-tab').waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Debug' }).getAttribute('aria-selected'), 'true');
    assert.match(await page.getByTestId('debug-tab').innerText(), /magic-tech[\s\S]*4096 МБ[\s\S]*C:\\p[\s\S]*hideLauncherOnGameStart=1/);
    await screenshot(page, 'settings-debug-tab');

    await page.getByRole('button', { name: 'Отмена' }).click();
    await page.getByRole('button', { name: 'Настройки' }).click();
    assert.equal(await page.getByRole('tab', { name: 'Debug' }).count(), 0);
    assert.equal(await page.getByRole('tab', { name: 'Система' }).getAttribute('aria-selected'), 'true');
    await page.close();
  });

  it('collects diagnostics and shows where the bundle went, or why it did not', async () => {
    const path = '/home/p/.vellora_launcher/diagnostics-20260115-120000.zip';
    const page = await openSettings({
      collect_diagnostics: [{ delay: 150, result: path }, { error: 'failed to write the diagnostic bundle' }],
    });
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('P');
    const card = page.getByTestId('diagnostics-card');
    await card.getByRole('button', { name: 'Скопировать диагностику' }).click();
    await card.getByRole('button', { name: 'Собираем…' }).waitFor();
    await page.getByTestId('diagnostics-outcome').waitFor();
    assert.match(await page.getByTestId('diagnostics-outcome').innerText(), new RegExp(`Архив сохранён.*${path.replaceAll('.', '\\.')}`));
    await screenshot(page, 'settings-diagnostics');

    await card.getByRole('button', { name: 'Скопировать диагностику' }).click();
    await page.getByRole('alert').filter({ hasText: 'failed to write the diagnostic bundle' }).waitFor();
    assert.equal((await calls(page)).filter((c) => c.command === 'collect_diagnostics').length, 2);
    await page.close();
  });
});

describe('error notice', () => {
  for (const { language, settingsButton, save, shows, copied } of [
    { language: 'ru', settingsButton: 'Настройки', save: 'Сохранить', copied: 'Скопировано',
      shows: 'Не удалось сохранить настройки: Нет прав на запись в папку игры. Проверьте права на папку или выберите другую в настройках.' },
    { language: 'uk', settingsButton: 'Налаштування', save: 'Зберегти', copied: 'Скопійовано' },
    { language: 'en', settingsButton: 'Settings', save: 'Save', copied: 'Copied' },
  ]) {
    it(`lies over the page without moving it and copies its details (${language})`, async () => {
      const settings = { ...SETTINGS, language };
      const page = await openApp(app.browser, app.url, {
        commands: {
          ...signedInCommands(settings),
          save_settings: { error: 'cannot write /home/p/.config/vellora/settings.json: EACCES', kind: 'disk.permission' },
        },
      });
      await app.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.url });
      await page.getByRole('button', { name: settingsButton, exact: true }).click();
      await page.getByTestId('settings-page').waitFor();
      // Every box of the page, apart from the notice's own.
      const boxes = () => page.evaluate(() => [...document.querySelectorAll('.app-screen *')]
        .filter((el) => !el.closest('[data-testid="notice-layer"]'))
        .map((el) => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(' '); }));
      const before = await boxes();
      await page.getByRole('button', { name: save, exact: true }).click();
      const notice = page.getByTestId('notice');
      await notice.waitFor();
      if (shows) assert.equal(await notice.locator('.notice-message').innerText(), shows);
      assert.deepEqual(await boxes(), before, 'the notice moved the page');
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight), true);

      await notice.getByTestId('notice-copy').click();
      await notice.getByTestId('notice-copied').filter({ hasText: copied }).waitFor();
      const clip = await page.evaluate(() => navigator.clipboard.readText());
      const message = await notice.locator('.notice-message').innerText();
      assert.equal(clip, `${message}\ndisk.permission: cannot write /home/p/.config/vellora/settings.json: EACCES`);
      await screenshot(page, `notice-copied-${language}`);
      await page.close();
    });
  }
});
