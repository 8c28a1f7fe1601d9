import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SETTINGS, commandNames, openApp, progress, screenshot, signedInCommands, useBrowser } from './harness.mjs';

const app = useBrowser({ width: 760, height: 460 });

const syncs = (page) =>
  page.evaluate(() => window.__fake.emitted.filter((e) => e.label === 'debug-console' && e.event === 'debug-console://sync'));

describe('debug console window', () => {
  it('renders the lines the main window syncs to it', async () => {
    const main = await openApp(app.browser, app.url, {
      commands: signedInCommands({ ...SETTINGS, debugConsoleEnabled: true }),
    });
    await main.getByTestId('main-screen').waitFor();
    await main.evaluate(() => {
      window.__fake.emit('launcher://log', '[launcher.command] fetch_assemblies ok');
      window.__fake.emit('launcher://log', '[discord] presence connected');
    });
    await main.waitForFunction(() =>
      window.__fake.emitted.some((e) => e.payload.lines?.some((l) => l.endsWith('[discord] presence connected'))),
    );
    assert.ok((await commandNames(main)).includes('open_debug_terminal'));
    const last = (await syncs(main)).at(-1).payload;
    assert.equal(last.language, 'ru');
    assert.equal(last.selectedProfileName, 'magic-tech');
    assert.equal(last.isLaunching, false);
    assert.match(last.lines.at(-1), /^\d\d:\d\d:\d\d \[discord\] presence connected$/);
    await main.close();

    const console = await openApp(app.browser, app.url, { label: 'debug-console', commands: {} });
    await console.getByTestId('debug-console').waitFor();
    assert.equal(await console.getByText('Логи появятся после действий в лаунчере.').isVisible(), true);
    assert.equal(await console.title(), 'Vellora Debug Console');

    await console.evaluate((payload) => window.__fake.emit('debug-console://sync', payload), last);
    const rows = console.getByTestId('debug-lines').locator('li');
    await rows.last().waitFor();
    assert.deepEqual(await rows.allInnerTexts(), last.lines);
    assert.equal(await console.getByTestId('debug-profile').innerText(), 'magic-tech');
    assert.equal(await console.getByTestId('debug-status').innerText(), 'idle');
    assert.equal(await console.getByRole('heading', { name: 'Debug Console' }).isVisible(), true);
    assert.equal(await console.getByText('Диагностика').isVisible(), true);
    await screenshot(console, 'debug-console');

    // Each sync replaces the view whole; only the newest 200 lines are shown.
    const many = Array.from({ length: 250 }, (_, i) => `12:00:00 line ${i}`);
    await console.evaluate(
      (lines) => window.__fake.emit('debug-console://sync', { lines, language: 'en', selectedProfileName: null, isLaunching: true }),
      many,
    );
    await console.getByTestId('debug-status').filter({ hasText: 'launching' }).waitFor();
    const shown = await rows.allInnerTexts();
    assert.equal(shown.length, 200);
    assert.equal(shown[0], '12:00:00 line 50');
    assert.equal(shown.at(-1), '12:00:00 line 249');
    assert.equal(await console.getByTestId('debug-profile').innerText(), 'no-profile');
    assert.equal(await console.getByText('Live launcher runtime logs').isVisible(), true);
    // While the game runs, the console says so rather than idle.
    await console.evaluate(() => window.__fake.emit('debug-console://sync', {
      lines: ['12:00:01 [minecraft] started'], language: 'en', selectedProfileName: 'magic-tech', isLaunching: false, gameRunning: true,
    }));
    await console.getByTestId('debug-status').filter({ hasText: 'game running' }).waitFor();
    // The console window runs none of the main window's effects.
    assert.deepEqual(await commandNames(console), []);
    await console.close();
  });

  it('opens at the newest line, follows new ones, and stays put once the reader scrolls up', async () => {
    const console = await openApp(app.browser, app.url, { label: 'debug-console', commands: {} });
    await console.getByTestId('debug-console').waitFor();
    const sync = (count) =>
      console.evaluate(
        (n) => window.__fake.emit('debug-console://sync', {
          lines: Array.from({ length: n }, (_, i) => `12:00:00 line ${i}`), language: 'ru', selectedProfileName: null, isLaunching: true,
        }),
        count,
      );
    const list = console.getByTestId('debug-lines');
    const gap = () => list.evaluate((el) => Math.round(el.scrollHeight - el.scrollTop - el.clientHeight));

    await sync(120);
    await list.locator('li').last().waitFor();
    assert.equal(await gap(), 0, 'the console opens at the end');
    await sync(150);
    await console.waitForFunction(() => document.querySelectorAll('[data-testid="debug-lines"] li').length === 150);
    assert.equal(await gap(), 0, 'and follows new lines');
    await screenshot(console, 'debug-console-follows');

    await list.evaluate((el) => {
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
    });
    await sync(180);
    await console.waitForFunction(() => document.querySelectorAll('[data-testid="debug-lines"] li').length === 180);
    assert.equal(await list.evaluate((el) => el.scrollTop), 0, 'a reader who scrolled up is left where they are');

    // Read on request, not line by line as lines arrive.
    const live = await list.evaluate((el) => [el.getAttribute('aria-live'), el.getAttribute('role')]);
    assert.ok((live[0] ?? 'off') === 'off' && live[1] !== 'log', `the list is a live region: ${live}`);
    await console.close();
  });

  it('gets one line per progress record, not one per copy of it', async () => {
    const main = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands({ ...SETTINGS, debugConsoleEnabled: true }),
        install_assembly: { until: 'cancel_launch', error: 'cancelled', kind: 'cancelled' },
      },
      trackProgress: true,
    });
    await main.getByTestId('main-screen').waitFor();
    await main.getByTestId('play').click();
    // The core sends every record under both names, to the main window and to all windows.
    await main.evaluate((record) => {
      for (const name of ['launcher://progress', 'launcher-progress', 'launcher://progress', 'launcher-progress']) window.__fake.emit(name, record);
    }, progress('install', 40, 'Скачано 5/9: mods/a.jar', { speed: '3.0 MB/s' }));
    await main.waitForTimeout(800); // polls bring the same record again
    const lines = await main.evaluate(() => window.__fake.emitted.at(-1).payload.lines);
    assert.equal(lines.filter((l) => l.includes('[progress] install 40% Скачано 5/9')).length, 1, lines.join('\n'));
    await main.close();
  });
});
