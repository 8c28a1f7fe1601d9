// The player-facing states beyond the first release, in each UI language:
// an outage, the running game, Cancel during an install, and the update
// found at start. Each leaves a screenshot per language in test-output/.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ASSEMBLIES, SETTINGS, UPDATE, openApp, progress, screenshot, signedInCommands, useBrowser } from './harness.mjs';

const app = useBrowser();
const MB = 1024 * 1024;

const TEXT = {
  ru: { offline: 'Нет связи с сервером', playing: 'Игра запущена', cancel: 'Отменить', cancelled: 'Запуск отменён', left: 'Осталось', update: 'Нужно обновить лаунчер' },
  uk: { offline: 'Немає звʼязку із сервером', playing: 'Гру запущено', cancel: 'Скасувати', cancelled: 'Запуск скасовано', left: 'Залишилося', update: 'Потрібно оновити лаунчер' },
  en: { offline: 'No connection to the server', playing: 'Game is running', cancel: 'Cancel', cancelled: 'Launch cancelled', left: 'Time left', update: 'Launcher update required' },
};

const STATES = [
  {
    name: 'outage',
    commands: {
      fetch_news: { error: 'request failed for http://127.0.0.1:9/news' },
      fetch_assemblies: { error: 'request failed for http://127.0.0.1:9/assemblies' },
      load_cached_assemblies: { result: { assemblies: ASSEMBLIES, savedAtUnix: 1_700_000_000, offline: true } },
    },
    async show(page, text) {
      await page.getByTestId('offline-banner').filter({ hasText: text.offline }).waitFor();
      await screenshot(page, `state-outage-${page.lang}`);
    },
  },
  {
    name: 'playing',
    commands: {},
    async show(page, text) {
      await page.evaluate(() => window.__fake.emit('minecraft://state', true));
      const play = page.getByRole('button', { name: text.playing });
      await play.waitFor();
      assert.equal(await play.isDisabled(), true);
      await screenshot(page, `state-playing-${page.lang}`);
    },
  },
  {
    name: 'cancel',
    commands: {
      install_assembly: {
        until: 'cancel_launch',
        error: 'cancelled',
        kind: 'cancelled',
        events: [
          { at: 100, event: 'launcher://progress', payload: progress('install', 20, 'Скачано 3/40: mods/a.jar', { speed: '9.8 MB/s', bytesDone: 0, bytesTotal: 95 * MB }) },
          { at: 2200, event: 'launcher://progress', payload: progress('install', 35, 'Скачано 14/40: mods/b.jar', { speed: '9.8 MB/s', bytesDone: 20 * MB, bytesTotal: 95 * MB }) },
        ],
      },
    },
    async show(page, text) {
      await page.getByTestId('play').click();
      await page.getByTestId('progress-time-left').filter({ hasText: text.left }).waitFor();
      await screenshot(page, `state-cancel-${page.lang}`);
      await page.getByTestId('progress-card').getByRole('button', { name: text.cancel }).click();
      await page.getByTestId('notice').filter({ hasText: text.cancelled }).waitFor();
      await screenshot(page, `state-cancelled-${page.lang}`);
    },
  },
  {
    name: 'update-at-start',
    commands: { check_launcher_update: { result: UPDATE } },
    async show(page, text) {
      await page.getByTestId('update-banner').filter({ hasText: text.update }).waitFor();
      await screenshot(page, `state-update-at-start-${page.lang}`);
      await page.getByTestId('play').click();
      await page.getByRole('dialog', { name: text.update }).waitFor();
      await screenshot(page, `state-update-required-${page.lang}`);
    },
  },
];

for (const lang of Object.keys(TEXT)) {
  describe(`player states in ${lang}`, () => {
    for (const state of STATES) {
      it(state.name, async () => {
        const page = await openApp(app.browser, app.url, {
          commands: { ...signedInCommands({ ...SETTINGS, language: lang }), ...state.commands },
        });
        page.lang = lang;
        await page.getByTestId('main-screen').waitFor();
        await state.show(page, TEXT[lang]);
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      });
    }
  });
}
