// What a screen reader gets beyond axe's rules: the server list as a list
// with the chosen server said aloud, progress spoken at sensible steps, and
// dialogs that keep focus inside and give it back to what opened them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SETTINGS, UPDATE, openApp, progress, signedInCommands, signedOutCommands, submitSignIn, useBrowser } from './harness.mjs';

const app = useBrowser();

describe('server list', () => {
  for (const [lang, servers, said] of [
    ['ru', 'Серверы', 'Выбран сервер: Cobblemon'],
    ['uk', 'Сервери', 'Вибрано сервер: Cobblemon'],
    ['en', 'Servers', 'Selected server: Cobblemon'],
  ]) {
    it(`is a list with the chosen server current and said aloud (${lang})`, async () => {
      const page = await openApp(app.browser, app.url, { commands: signedInCommands({ ...SETTINGS, language: lang }) });
      await page.getByTestId('main-screen').waitFor();
      const list = page.getByRole('navigation', { name: servers }).getByRole('list');
      assert.equal(await list.getByRole('listitem').count(), 3);
      const cards = list.getByRole('button');
      const current = () => cards.evaluateAll((all) => all.map((b) => b.getAttribute('aria-current')));
      assert.deepEqual(await current(), ['true', null, null]);

      await cards.nth(1).click();
      assert.deepEqual(await current(), [null, 'true', null]);
      const status = page.getByTestId('selected-server-announcement');
      assert.equal(await status.getAttribute('role'), 'status');
      assert.equal(await status.innerText(), said);
      await page.close();
    });
  }
});

describe('progress', () => {
  it('is a live region that speaks at each stage and tenth, not at every record', async () => {
    const records = [];
    for (let p = 0; p <= 100; p += 1) records.push(progress('install', p, `file ${p}`));
    for (let p = 0; p <= 100; p += 4) records.push(progress('launch', p, 'java'));
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        install_assembly: {
          until: 'cancel_launch', error: 'cancelled', kind: 'cancelled',
          events: records.map((payload, i) => ({ at: 50 + i * 15, event: 'launcher://progress', payload })),
        },
      },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.evaluate(() => {
      window.__spoken = [];
      new MutationObserver(() => {
        const region = document.querySelector('[data-testid="progress-announcement"]');
        const text = region?.textContent ?? '';
        if (text && window.__spoken.at(-1) !== text) window.__spoken.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByTestId('play').click();
    await page.locator('[data-testid="progress-card"][data-stage="launch"][data-percent="100"]').waitFor();

    assert.equal(await page.getByTestId('progress-announcement').getAttribute('role'), 'status');
    const spoken = await page.evaluate(() => window.__spoken);
    // However the records were batched, every tenth is said at most once, in order.
    const steps = spoken.map((text) => {
      const m = text.match(/^(.+), (\d+)%$/);
      assert.ok(m, text);
      return `${m[1]} ${Math.floor(Number(m[2]) / 10)}`;
    });
    assert.deepEqual(steps, [...new Set(steps)], spoken.join(' | '));
    // One bar for the Play: the install fills its first 60 %, the launch the rest;
    // the card's opening stage once, seven tenths of the install, five of the launch.
    assert.ok(spoken.length <= 16, `${spoken.length} announcements for ${records.length} records: ${spoken.join(' | ')}`);
    assert.equal(spoken.filter((s) => s.endsWith(', 100%')).length, 1, spoken.join(' | '));
    assert.ok(spoken.at(-1).startsWith('Запуск Minecraft'), spoken.join(' | '));
    await page.close();
  });
});

const openSettings = async (page) => {
  await page.getByRole('button', { name: 'Настройки' }).click();
  await page.getByTestId('settings-page').waitFor();
};

describe('dialogs', () => {
  // Each: how the window starts, and the press that opens the dialog (returning what was pressed).
  const DIALOGS = [
    {
      name: 'code dialog', start: signedOutCommands, ready: 'auth-screen', dialog: 'totp-dialog',
      commands: { login: { error: 'TOTP_REQUIRED', kind: 'auth.totp_required' } },
      open: submitSignIn,
    },
    {
      name: 'reset confirmation', start: signedInCommands, ready: 'main-screen', dialog: null,
      async open(page) {
        await openSettings(page);
        const reset = page.getByTestId('reset-button');
        await reset.click();
        return reset;
      },
    },
    {
      name: 'update question', start: signedInCommands, ready: 'update-banner', dialog: 'update-dialog',
      commands: { check_launcher_update: { result: UPDATE } },
      async open(page) {
        const play = page.getByTestId('play');
        await play.click();
        return play;
      },
    },
  ];

  for (const d of DIALOGS) {
    it(`${d.name} keeps focus inside and gives it back on Escape`, async () => {
      const page = await openApp(app.browser, app.url, { commands: { ...d.start(), ...d.commands } });
      await page.getByTestId(d.ready).waitFor();
      const opener = await d.open(page);
      const dialog = d.dialog ? page.getByTestId(d.dialog) : page.getByRole('dialog');
      await dialog.waitFor();
      assert.equal(await dialog.getAttribute('aria-modal'), 'true');
      const inside = () => dialog.evaluate((el) => el.contains(document.activeElement));
      assert.equal(await inside(), true, 'focus moves into the dialog');
      for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(key);
        assert.equal(await inside(), true, `focus left the dialog after ${key}`);
      }
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await opener.evaluate((el) => el === document.activeElement), true, 'focus is back on the opener');
      await page.close();
    });
  }
});
