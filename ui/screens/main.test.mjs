import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  ASSEMBLIES, PROFILE, SESSION, SETTINGS, UPDATE,
  calls, coveredControls, openApp, progress, reachable, screenshot, signedInCommands, useBrowser } from './harness.mjs';

const app = useBrowser();

describe('server cards', () => {
  it('show titles, online labels and follow the selection', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    const cards = page.getByTestId('server-card');
    assert.equal(await cards.count(), 3);

    const rows = [];
    for (let i = 0; i < 3; i++) {
      const card = cards.nth(i);
      const label = card.getByTestId('online-label');
      rows.push([
        (await card.locator('.server-card-title').innerText()).trim(),
        (await label.count()) ? (await label.innerText()).trim() : null,
      ]);
    }
    assert.deepEqual(rows, [
      ['MAGIC TECH', '12/100 игроков в сети'],
      ['COBBLEMON', 'Оффлайн'],
      ['VANILLA+', null],
    ]);
    assert.equal(await cards.nth(0).getAttribute('aria-current'), 'true');
    const panel = page.getByTestId('selected-panel');
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /MAGIC TECH/);
    assert.match(await panel.getByTestId('online-label').innerText(), /12\/100 игроков в сети/);
    const features = await panel.locator('.features li').allInnerTexts();
    assert.deepEqual(features, ['Магия и технологии', 'Квесты', 'Торговля', 'Подземелья']);
    assert.deepEqual(await panel.getByTestId('build-tags').locator('li').allInnerTexts(), ['Minecraft 1.20.1', 'Forge']);
    await screenshot(page, 'main-server-cards');

    await cards.nth(1).click();
    assert.equal(await cards.nth(1).getAttribute('aria-current'), 'true');
    assert.equal(await cards.nth(0).getAttribute('aria-current'), null);
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /COBBLEMON/);

    await panel.getByTestId('news-card').click();
    assert.deepEqual(await page.evaluate(() => window.__fake.opened), ['https://vellora.example/news/42']);
    await page.close();
  });
});

describe('links', () => {
  it('bring the main page back with the linked server and Play focused, never pressed', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByTestId('settings-page').waitFor();

    await page.evaluate(() => window.__fake.emit('launcher://play-link', { server: 'cobblemon' }));
    const play = page.getByTestId('play');
    await play.waitFor();
    const panel = page.getByTestId('selected-panel');
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /COBBLEMON/);
    assert.equal(await page.getByTestId('server-card').nth(1).getAttribute('aria-current'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid ?? null), 'play');
    await screenshot(page, 'main-link-selected');

    // A name the catalogue lacks changes nothing.
    await page.evaluate(() => window.__fake.emit('launcher://play-link', { server: 'Cobblemon' }));
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /COBBLEMON/);
    const names = (await calls(page)).map((c) => c.command);
    assert.ok(!names.includes('install_assembly') && !names.includes('launch_minecraft'), names.join(', '));
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
});

describe('play', () => {
  const MB = 1024 * 1024;
  // As the core sends them: its detail texts are for the log, the card words the step.
  const files = progress('install', 35, 'Скачано 14/40: mods/a.jar', {
    step: 'files', speed: '4.2 MB/s', bytesDone: 14 * MB, bytesTotal: 40 * MB, bytesPerSecond: 4.2 * MB,
  });
  const runtime = progress('launch', 41, 'Загружаем Java', {
    step: 'java', speed: '6.0 MB/s', bytesDone: 37.5 * MB, bytesTotal: 75 * MB, bytesPerSecond: 6 * MB,
  });
  const commands = {
    ...signedInCommands(),
    install_assembly: {
      delay: 2000,
      events: [
        { at: 150, event: 'launcher://progress', payload: files },
        { at: 1500, event: 'launcher-progress', payload: progress('install', 80, 'Проверено 40/40: mods/z.jar', { step: 'files' }) },
      ],
      result: progress('ready', 100, 'Downloaded 0, reused 9, in 20.22s, javaagent: /home/p/.vellora/javaagent/a.jar', { step: 'ready' }),
    },
    launch_minecraft: {
      delay: 700,
      events: [
        { at: 100, event: 'launcher://progress', payload: progress('auth', 14, 'gml signin ok', { step: 'auth' }) },
        { at: 400, event: 'launcher://progress', payload: runtime },
      ],
    },
  };

  it('installs, then launches, and the progress card follows the records', async () => {
    const page = await openApp(app.browser, app.url, { commands, trackProgress: true });
    await page.getByTestId('main-screen').waitFor();
    // Record every state the card goes through.
    await page.evaluate(() => {
      window.__seen = [];
      const note = () => {
        const card = document.querySelector('[data-testid="progress-card"]');
        const key = card ? `${card.dataset.stage} ${card.dataset.percent} ${card.querySelector('.progress-stage').textContent}` : 'none';
        if (window.__seen[window.__seen.length - 1] !== key) window.__seen.push(key);
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });

    const play = page.getByTestId('play');
    await play.click();
    await page.getByRole('button', { name: 'Запускаем...' }).waitFor();
    assert.equal(await play.isDisabled(), true);
    await page.locator('[data-testid="progress-card"][data-stage="install"][data-percent="21"]').waitFor();
    const filesCard = await page.getByTestId('progress-card').innerText();
    assert.match(filesCard, /Загружаем и проверяем файлы игры[\s\S]*14\.0 МБ \/ 40\.0 МБ[\s\S]*4\.2 МБ\/с/);
    assert.doesNotMatch(filesCard, /Скачано|MB\/s/);
    await screenshot(page, 'play-install-progress');

    await page.getByTestId('notice').filter({ hasText: 'Minecraft запускается' }).waitFor();
    await page.locator('[data-testid="progress-card"][data-stage="launch"][data-percent="100"]').waitFor();
    assert.match(await page.getByTestId('progress-card').innerText(), /Запуск Minecraft[\s\S]*100%[\s\S]*Запускаем Minecraft/);
    // The game runs now: Play says so and cannot start a second copy.
    assert.equal(await play.getAttribute('data-state'), 'playing');
    assert.equal(await play.isDisabled(), true);
    await screenshot(page, 'play-launched');

    const seen = await page.evaluate(() => window.__seen);
    // One bar for the whole Play: the install takes its first 60 %, and it never moves back.
    const order = [
      'install 0 Подготовка файлов',
      'install 21 Подготовка файлов',
      'install 48 Подготовка файлов',
      'ready 60 Файлы готовы',
      'auth 62 Авторизация игры',
      'launch 77 Запуск Minecraft',
      'launch 100 Запуск Minecraft',
    ];
    let at = -1;
    for (const state of order) {
      const next = seen.indexOf(state, at + 1);
      assert.ok(next > at, `progress card never showed "${state}" after step ${at}: ${JSON.stringify(seen)}`);
      at = next;
    }

    const log = await calls(page);
    const names = log.map((c) => c.command);
    assert.ok(names.indexOf('install_assembly') < names.indexOf('launch_minecraft'));
    const install = log.find((c) => c.command === 'install_assembly').args;
    assert.equal(install.profile.name, 'magic-tech');
    assert.equal(install.gameDirectory, SETTINGS.gameDirectory);
    const { request } = log.find((c) => c.command === 'launch_minecraft').args;
    assert.deepEqual(
      { profile: request.profile.name, session: request.session, login: request.login, password: request.password, settings: request.settings },
      { profile: 'magic-tech', session: SESSION, login: 'steve', password: '', settings: SETTINGS },
    );
    assert.ok(names.includes('get_launcher_progress'), 'progress is polled while launching');

    // The finished card goes away on its own.
    await page.getByTestId('progress-card').waitFor({ state: 'detached', timeout: 5000 });
    await page.close();
  });

  for (const [language, line, sizes, speed, left] of [
    ['ru', 'Загружаем Java', '60.0 МБ / 75.0 МБ', '6.0 МБ/с', 'Осталось'],
    ['uk', 'Завантажуємо Java', '60.0 МБ / 75.0 МБ', '6.0 МБ/с', 'Залишилося'],
    ['en', 'Downloading Java', '60.0 MB / 75.0 MB', '6.0 MB/s', 'Time left'],
  ]) {
    it(`shows the Java runtime's download with its bytes, speed and time left in ${language}`, async () => {
      const settings = { ...SETTINGS, language };
      const later = { ...runtime, percent: 44, bytesDone: 60 * MB };
      const page = await openApp(app.browser, app.url, {
        commands: {
          ...signedInCommands(settings),
          install_assembly: { result: progress('ready', 100, 'ready', { step: 'ready' }) },
          launch_minecraft: {
            delay: 60_000,
            events: [
              { at: 50, event: 'launcher://progress', payload: runtime },
              { at: 2100, event: 'launcher://progress', payload: later },
            ],
          },
        },
      });
      await page.getByTestId('main-screen').waitFor();
      await page.getByTestId('play').click();
      const card = page.locator('[data-testid="progress-card"][data-step="java"]');
      await card.getByTestId('progress-time-left').waitFor();
      const text = await card.innerText();
      for (const part of [line, sizes, speed, left]) assert.ok(text.includes(part), `${part} in ${text}`);
      // The core's own detail is Russian: no other language shows it.
      if (language !== 'ru') assert.ok(!text.includes('Загружаем Java'), text);
      await screenshot(page, `play-java-download-${language}`);
      await page.close();
    });
  }

  it('reports a failed install and launches nothing', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), install_assembly: { delay: 200, error: 'failed to download manifest' } },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('play').click();
    await page.getByTestId('notice').filter({ hasText: 'failed to download manifest' }).waitFor();
    assert.equal(await page.getByTestId('progress-card').count(), 0);
    assert.equal((await calls(page)).some((c) => c.command === 'launch_minecraft'), false);
    await page.close();
  });
});

describe('play, cancel and the running game', () => {
  const MB = 1024 * 1024;
  const slowInstall = {
    until: 'cancel_launch',
    error: 'cancelled',
    kind: 'cancelled',
    events: [
      { at: 100, event: 'launcher://progress', payload: progress('install', 20, 'Скачано 3/40: mods/a.jar', { speed: '9.8 MB/s', bytesDone: 0, bytesTotal: 95 * MB }) },
      { at: 2200, event: 'launcher://progress', payload: progress('install', 35, 'Скачано 14/40: mods/b.jar', { speed: '9.8 MB/s', bytesDone: 20 * MB, bytesTotal: 95 * MB }) },
    ],
  };

  it('shows bytes and time left, covers no control, and Cancel stops the install', async () => {
    const page = await openApp(app.browser, app.url, { commands: { ...signedInCommands(), install_assembly: slowInstall } });
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('play').click();
    const card = page.getByTestId('progress-card');
    await page.getByTestId('progress-time-left').waitFor();
    assert.equal(await page.getByTestId('progress-bytes').innerText(), '20.0 МБ / 95.0 МБ');
    assert.match(await page.getByTestId('progress-time-left').innerText(), /^Осталось: \d+ с$/);
    assert.equal(await page.getByRole('progressbar', { name: 'Подготовка файлов' }).count(), 1, 'the bar has a name');
    // Nothing the player may press lies under the card.
    assert.deepEqual(await coveredControls(page), []);
    assert.equal(await reachable(page.getByRole('button', { name: 'Выйти из аккаунта' })), true);
    // Leaving during an install is not possible; the install is not abandoned half-way.
    assert.equal(await page.getByRole('button', { name: 'Выйти из аккаунта' }).isDisabled(), true);
    await screenshot(page, 'play-bytes-time-left');

    await card.getByRole('button', { name: 'Отменить' }).click();
    await page.getByTestId('notice').filter({ hasText: 'Запуск отменён' }).waitFor();
    assert.equal(await card.count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    const names = (await calls(page)).map((c) => c.command);
    assert.ok(names.includes('cancel_launch'));
    assert.equal(names.includes('launch_minecraft'), false);
    await page.close();
  });

  it('shows the running game on Play and starts no second copy', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), install_assembly: { result: progress('ready', 100, 'ok') } },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.evaluate(() => window.__fake.emit('minecraft://state', true));
    const play = page.getByTestId('play');
    await page.getByRole('button', { name: 'Игра запущена' }).waitFor();
    assert.equal(await play.isDisabled(), true);
    await play.click({ force: true });
    await page.evaluate(() => window.__fake.emit('minecraft://state', false));
    await page.getByRole('button', { name: 'Начать играть' }).waitFor();
    assert.equal((await calls(page)).some((c) => c.command === 'install_assembly'), false);
    await page.close();
  });

  it('keeps the card of a second launch when the first one clears its own', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        install_assembly: [{ result: progress('ready', 100, 'ok') }, { delay: 6000, result: progress('ready', 100, 'ok') }],
      },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('play').click();
    await page.getByTestId('notice').filter({ hasText: 'Minecraft запускается' }).waitFor();
    // The game ended at once; the player presses Play again straight away.
    await page.evaluate(() => window.__fake.emit('minecraft://state', false));
    await page.getByRole('button', { name: 'Начать играть' }).click();
    await page.waitForTimeout(3200);
    assert.equal(await page.locator('[data-testid="progress-card"][data-stage="install"][data-step="manifest"]').count(), 1);
    await page.close();
  });

  it('lets no record revive the card of a failed install', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        install_assembly: {
          delay: 200,
          error: 'finalize failed path=a url=b reason=sha256 mismatch for a',
          kind: 'checksum',
          events: [{ at: 400, event: 'launcher://progress', payload: progress('install', 18, 'Переподключение... попытка 2/3: a') }],
        },
      },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('play').click();
    await page.getByTestId('notice').filter({ hasText: 'Файл пришёл повреждённым. Попробуйте ещё раз.' }).waitFor();
    await page.waitForTimeout(600);
    assert.equal(await page.getByTestId('progress-card').count(), 0);
    await page.close();
  });
});

describe('outage and update at start', () => {
  it('shows the kept catalogue marked offline, and the live one after a retry', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        fetch_news: { error: 'request failed for http://127.0.0.1:9/news' },
        fetch_assemblies: [{ error: 'request failed for http://127.0.0.1:9/assemblies' }, { error: 'still down' }, { result: ASSEMBLIES }],
        load_cached_assemblies: { result: { assemblies: ASSEMBLIES.slice(0, 2), savedAtUnix: 1_700_000_000, offline: true } },
      },
    });
    await page.getByTestId('main-screen').waitFor();
    const banner = page.getByTestId('offline-banner');
    await banner.waitFor();
    assert.match(await banner.innerText(), /Нет связи с сервером[\s\S]*Показан сохранённый список серверов\./);
    assert.equal(await page.getByTestId('server-card').count(), 2);
    assert.equal(await page.getByTestId('online-label').count(), 0, 'no stale online counts');
    assert.equal(await page.getByTestId('news-card').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    await screenshot(page, 'outage-kept-catalogue');
    await page.getByRole('button', { name: 'Повторить' }).click();
    await page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'fetch_assemblies').length === 2);
    assert.equal(await banner.isVisible(), true);
    await page.getByRole('button', { name: 'Повторить' }).click();
    await banner.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('server-card').count(), 3);
    await page.close();
  });

  it('checks for its update at start and asks to install a mandatory one before Play', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        // The check answers when the test releases it, after the main page is up.
        check_launcher_update: { until: 'release_update_check', result: UPDATE },
        download_and_install_launcher_update: {
          delay: 2500,
          error: 'signature mismatch',
          events: [{ at: 200, event: 'launcher://progress', payload: progress('update', 45, 'Скачиваем обновление') }],
        },
      },
    });
    // The main page does not wait for the check.
    await page.getByTestId('main-screen').waitFor();
    assert.equal(await page.getByTestId('update-banner').count(), 0);
    assert.ok((await calls(page)).some((c) => c.command === 'check_launcher_update'), 'the check runs at start');
    await page.evaluate(() => window.__vellora.invoke('release_update_check'));
    await page.getByTestId('update-banner').waitFor();
    assert.match(await page.getByTestId('update-banner').innerText(), /Нужно обновить лаунчер[\s\S]*1\.5\.0/);
    await page.getByTestId('play').click();
    const dialog = page.getByRole('dialog', { name: 'Нужно обновить лаунчер' });
    await dialog.waitFor();
    assert.equal((await calls(page)).some((c) => c.command === 'install_assembly'), false, 'nothing starts before the update');
    await screenshot(page, 'update-required-dialog');
    await dialog.getByRole('button', { name: 'Установить обновление' }).click();
    await page.locator('[data-testid="progress-card"][data-stage="update"][data-percent="45"]').waitFor();
    // A failed update takes its card away and says why.
    await page.getByTestId('notice').filter({ hasText: 'Не удалось установить обновление: signature mismatch' }).waitFor();
    await page.getByTestId('progress-card').waitFor({ state: 'detached', timeout: 2000 });
    await page.close();
  });
});

describe('server title', () => {
  const named = (serverName) => ({ ...signedInCommands(), fetch_assemblies: { result: [{ ...ASSEMBLIES[0], serverName }] } });

  it('keeps the marks above Й, Ё and Ї inside the heading', async () => {
    const page = await openApp(app.browser, app.url, { commands: named('Йёжик Їжак') });
    const heading = page.getByTestId('selected-panel').getByRole('heading', { level: 1 });
    await heading.waitFor();
    const clipped = await heading.evaluate((h) => {
      const range = document.createRange();
      range.selectNodeContents(h);
      const text = range.getBoundingClientRect();
      const box = h.getBoundingClientRect();
      return { above: box.top - text.top, below: text.bottom - box.bottom };
    });
    assert.ok(clipped.above <= 0.5 && clipped.below <= 0.5, `glyphs reach outside the heading: ${JSON.stringify(clipped)}`);
    await screenshot(page, 'title-diacritics');
    await page.close();
  });

  it('ends a name too long even at 70 % in an ellipsis', async () => {
    const page = await openApp(app.browser, app.url, { commands: named('Невероятно длинное название сервера с приключениями') });
    const heading = page.getByTestId('selected-panel').getByRole('heading', { level: 1 });
    await heading.waitFor();
    const fit = await heading.evaluate((h) => ({
      overflow: getComputedStyle(h).textOverflow,
      wider: h.scrollWidth > h.clientWidth,
      inside: h.getBoundingClientRect().right <= h.closest('[data-testid="selected-panel"]').getBoundingClientRect().right,
    }));
    assert.deepEqual(fit, { overflow: 'ellipsis', wider: true, inside: true });
    assert.equal(await heading.getAttribute('data-scale'), '0.70');
    await screenshot(page, 'title-ellipsis');
    await page.close();
  });
});

describe('optional mods and profile pages', () => {
  const mods = [
    { id: 'jei', title: 'JEI', category: 'Интерфейс', description: 'Рецепты предметов', files: [] },
    { id: 'shaders', title: 'Iris Shaders', files: [] },
    { id: 'minimap', title: 'Xaero Minimap', category: 'Карта', files: [] },
  ];

  it('loads the selection, saves ticks in the order made, and shows the account', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        get_optional_mods: { delay: 1000, result: { mods, selected: ['minimap'] } },
      },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByRole('button', { name: 'Опциональные моды' }).click();
    await page.getByText('Загружаем список модов...').waitFor();
    const boxes = page.getByRole('checkbox');
    await boxes.first().waitFor();
    assert.deepEqual(await Promise.all([0, 1, 2].map((i) => boxes.nth(i).isChecked())), [false, false, true]);
    assert.match(await page.getByTestId('mods-page').innerText(), /Набор[\s\S]*Iris Shaders[\s\S]*Дополнительный пакет для сборки\./i);

    // A click on the card and the space bar on the focused box both toggle.
    await page.getByText('Iris Shaders').click();
    await page.getByRole('checkbox', { name: /JEI/ }).focus();
    await page.keyboard.press('Space');
    await page.getByText('Xaero Minimap').click();
    assert.deepEqual(await Promise.all([0, 1, 2].map((i) => boxes.nth(i).isChecked())), [true, true, false]);
    await page.getByRole('button', { name: 'Сохранить выбор модов' }).click();
    await page.getByText('Выбор модов сохранён.').waitFor();
    const save = (await calls(page)).find((c) => c.command === 'save_optional_mods').args;
    assert.equal(save.profile.name, 'magic-tech');
    assert.deepEqual(save.selected, ['shaders', 'jei']);
    await screenshot(page, 'mods-page');

    await page.getByRole('button', { name: 'Вернуться к лаунчеру' }).click();
    await page.getByRole('button', { name: 'Личный кабинет' }).click();
    const profile = page.getByTestId('profile-page');
    await profile.waitFor();
    assert.match(await profile.innerText(), /Steve[\s\S]*steve@vellora\.example[\s\S]*12\.5[\s\S]*Активных привилегий не найдено/);
    await screenshot(page, 'profile-page');
    await page.close();
  });

  it('shows the load error for a failing command and refuses to save an unknown selection', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), get_optional_mods: { error: 'mods endpoint 500', kind: 'http.status' } },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByRole('button', { name: 'Опциональные моды' }).click();
    await page.getByText('Не удалось загрузить моды: Сервер не смог выдать нужные файлы. Попробуйте позже.').waitFor();
    assert.equal(await page.getByRole('checkbox').count(), 0);
    const save = page.getByRole('button', { name: 'Сохранить выбор модов' });
    assert.equal(await save.isDisabled(), true);
    await save.click({ force: true });
    assert.equal((await calls(page)).some((c) => c.command === 'save_optional_mods'), false, 'the selection is not wiped');
    await page.close();
  });
});

describe('window chrome', () => {
  it('drags from the bare title bar only and drives minimise and close', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    const count = async (name) => (await calls(page)).filter((c) => c.command === name).length;
    const bar = page.getByTestId('titlebar');
    const box = await bar.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await count('start_window_drag'), 1);

    await page.getByRole('button', { name: 'Помощь' }).click();
    assert.equal(await count('start_window_drag'), 1, 'a press on a button does not move the window');

    // The logo is part of the bar: one press, one drag.
    const logo = await page.getByTestId('titlebar').locator('.logo').boundingBox();
    await page.mouse.move(logo.x + logo.width / 2, logo.y + logo.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await count('start_window_drag'), 2);
    assert.deepEqual(await page.evaluate(() => window.__fake.opened), ['https://vellora.example/help']);

    await page.getByRole('button', { name: 'Свернуть' }).click();
    await page.getByRole('button', { name: 'Закрыть' }).click();
    assert.equal(await count('minimize_window'), 1);
    assert.equal(await count('close_window'), 1);
    await page.close();
  });
});

describe('where Play takes the player', () => {
  for (const { language, joins, menu, toggle } of [
    { language: 'ru', joins: 'Игра подключится к серверу', menu: 'Игра откроется в главном меню',
      toggle: 'Подключаться к серверу при запуске' },
    { language: 'uk', joins: 'Гра підключиться до сервера', menu: 'Гра відкриється в головному меню',
      toggle: 'Підключатися до сервера під час запуску' },
    { language: 'en', joins: 'Play joins', menu: 'Play opens the main menu', toggle: 'Join the server on start' },
  ]) {
    it(`shows the server, and the menu once joining is off for it (${language})`, async () => {
      const settings = { ...SETTINGS, language };
      const page = await openApp(app.browser, app.url, { commands: signedInCommands(settings) });
      await page.getByTestId('main-screen').waitFor();
      const panel = page.getByTestId('selected-panel');
      const destination = panel.getByTestId('play-destination');
      const saved = async () => (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
      assert.equal(await destination.innerText(), `${joins} mc.vellora.example:25565`);
      await screenshot(page, `main-play-joins-${language}`);

      const toggleJoin = panel.getByRole('switch', { name: toggle });
      assert.equal(await toggleJoin.getAttribute('aria-checked'), 'true');
      await toggleJoin.click();
      await page.waitForFunction(() => document.querySelector('[role="switch"]')?.getAttribute('aria-checked') === 'false');
      assert.equal(await destination.innerText(), menu);
      assert.deepEqual(await saved(), [{ ...settings, joinOnStartOff: ['magic-tech'] }]);

      // Another server keeps joining; one without a game server has no switch.
      const cards = page.getByTestId('server-card');
      await cards.nth(1).click();
      assert.equal(await destination.innerText(), `${joins} mc.vellora.example:25566`);
      await cards.nth(2).click();
      assert.equal(await destination.innerText(), menu);
      assert.equal(await panel.getByRole('switch').count(), 0);
      await page.close();
    });
  }
});

describe('avatar', () => {
  for (const { name, headers } of [
    { name: 'refused by the network' },
    // The page's policy refuses the address before any request: the picture
    // fails while the page is still settling.
    { name: 'refused by the page policy at once', headers: { 'content-security-policy': "img-src 'self'" } },
  ]) {
    it(`shows the initial when the picture of a restored session is ${name}`, async () => {
      const commands = signedInCommands();
      commands.restore_session = { result: { session: SESSION, profile: { ...PROFILE, uuid: '0f6c1d2e-steve' } } };
      const page = await openApp(app.browser, app.url, { commands }, { headers });
      await page.getByTestId('main-screen').waitFor();
      const avatar = page.locator('.avatar').first();
      await avatar.filter({ hasText: 'S' }).waitFor();
      assert.equal(await avatar.locator('img').count(), 0, 'no broken picture stays');
      await page.close();
    });
  }
});
