import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SESSION, SETTINGS, calls, openApp, screenshot, signedInCommands, useBrowser } from './harness.mjs';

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
    assert.equal(await cards.nth(0).getAttribute('aria-pressed'), 'true');
    const panel = page.getByTestId('selected-panel');
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /MAGIC TECH/);
    assert.match(await panel.getByTestId('online-label').innerText(), /12\/100 игроков в сети/);
    const features = await panel.locator('.features li').allInnerTexts();
    assert.deepEqual(features, ['Магия и технологии', 'Квесты', 'Торговля', 'Подземелья']);
    await screenshot(page, 'main-server-cards');

    await cards.nth(1).click();
    assert.equal(await cards.nth(1).getAttribute('aria-pressed'), 'true');
    assert.equal(await cards.nth(0).getAttribute('aria-pressed'), 'false');
    assert.match(await panel.getByRole('heading', { level: 1 }).innerText(), /COBBLEMON/);

    await panel.getByTestId('news-card').click();
    assert.deepEqual(await page.evaluate(() => window.__fake.opened), ['https://vellora.example/news/42']);
    await page.close();
  });
});

describe('play', () => {
  const progress = (stage, percent, detail, speed = null) => ({ stage, percent, detail, speed });
  const commands = {
    ...signedInCommands(),
    install_assembly: {
      delay: 900,
      events: [
        { at: 150, event: 'launcher://progress', payload: progress('install', 35, 'Загрузка файлов 14/40', '4.2 MB/s') },
        { at: 500, event: 'launcher-progress', payload: progress('install', 80, 'Проверка файлов') },
      ],
      result: progress('ready', 100, 'Файлы готовы'),
    },
    launch_minecraft: {
      delay: 700,
      events: [
        { at: 100, event: 'launcher://progress', payload: progress('auth', 20, 'Вход в Gml') },
        { at: 400, event: 'launcher://progress', payload: progress('launch', 70, 'Запуск Java') },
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
    await page.locator('[data-testid="progress-card"][data-stage="install"][data-percent="35"]').waitFor();
    assert.match(await page.getByTestId('progress-card').innerText(), /Загрузка файлов 14\/40[\s\S]*4\.2 MB\/s/);
    await screenshot(page, 'play-install-progress');

    await page.getByTestId('notice').filter({ hasText: 'Minecraft запускается' }).waitFor();
    await page.locator('[data-testid="progress-card"][data-stage="launch"][data-percent="100"]').waitFor();
    assert.match(await page.getByTestId('progress-card').innerText(), /Запуск Minecraft[\s\S]*100%[\s\S]*Minecraft запускается/);
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    await screenshot(page, 'play-launched');

    const seen = await page.evaluate(() => window.__seen);
    const order = [
      'auth 0 Авторизация игры',
      'install 35 Подготовка файлов',
      'install 80 Подготовка файлов',
      'ready 100 Файлы готовы',
      'auth 20 Авторизация игры',
      'launch 70 Запуск Minecraft',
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
        get_optional_mods: { delay: 150, result: { mods, selected: ['minimap'] } },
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

  it('shows the load error for a failing command', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), get_optional_mods: { error: 'mods endpoint 500' } },
    });
    await page.getByTestId('main-screen').waitFor();
    await page.getByRole('button', { name: 'Опциональные моды' }).click();
    await page.getByText('Не удалось загрузить моды').waitFor();
    assert.equal(await page.getByRole('checkbox').count(), 0);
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
    assert.deepEqual(await page.evaluate(() => window.__fake.opened), ['https://vellora.example/help']);

    await page.getByRole('button', { name: 'Свернуть' }).click();
    await page.getByRole('button', { name: 'Закрыть' }).click();
    assert.equal(await count('minimize_window'), 1);
    assert.equal(await count('close_window'), 1);
    await page.close();
  });
});
