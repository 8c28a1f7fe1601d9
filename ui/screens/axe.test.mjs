// axe-core over every screen and state, in each UI language: any rule it
// breaks fails the test, with the rule, the offending elements and the help.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  ASSEMBLIES, SETTINGS, UPDATE,
  axeViolations, openApp, progress, showRegister, signedInCommands, signedOutCommands, submitSignIn, useBrowser,
} from './harness.mjs';

const app = useBrowser();
const MB = 1024 * 1024;

const MODS = {
  mods: [
    { id: 'minimap', title: 'Minimap', description: 'A map in the corner', category: 'ui', files: [] },
    { id: 'shaders', title: 'Shaders', description: null, category: null, files: [] },
  ],
  selected: ['minimap'],
};

// Each screen: what the bridge answers, where the window opens and how the
// player gets to the screen from there.
const SCREENS = [
  { name: 'sign-in', start: signedOutCommands, ready: 'auth-screen' },
  { name: 'register', start: signedOutCommands, ready: 'auth-screen', open: showRegister },
  {
    name: 'code dialog', start: signedOutCommands, ready: 'auth-screen',
    commands: { login: { error: 'TOTP_REQUIRED', kind: 'auth.totp_required' } },
    async open(page) {
      await submitSignIn(page);
      await page.getByTestId('totp-dialog').waitFor();
    },
  },
  {
    name: 'refused code', start: signedOutCommands, ready: 'auth-screen',
    commands: { login: [{ error: 'TOTP_REQUIRED', kind: 'auth.totp_required' }, { error: 'totp code invalid', kind: 'auth.totp_wrong' }] },
    async open(page) {
      await submitSignIn(page);
      await page.getByTestId('totp-code').pressSequentially('111111');
      await page.getByTestId('totp-error').waitFor();
    },
  },
  {
    name: 'sign-in error', start: signedOutCommands, ready: 'auth-screen',
    commands: { login: { error: 'Invalid password', kind: 'auth.bad_credentials' } },
    async open(page) {
      await submitSignIn(page);
      await page.getByTestId('notice').waitFor();
    },
  },
  {
    name: 'failed start', start: signedInCommands, ready: 'boot-error',
    commands: { restore_session: { error: 'request failed for http://127.0.0.1:9/me', kind: 'network.unreachable' } },
  },
  { name: 'main', start: signedInCommands, ready: 'main-screen' },
  {
    name: 'profile', start: signedInCommands, ready: 'main-screen',
    async open(page) {
      await page.locator('.account-btn').click();
      await page.getByTestId('profile-page').waitFor();
    },
  },
  {
    name: 'mods', start: signedInCommands, ready: 'main-screen', commands: { get_optional_mods: { result: MODS } },
    async open(page) {
      await page.locator('.panel-links button').nth(1).click();
      await page.getByText('Minimap').waitFor();
    },
  },
  {
    name: 'settings', start: signedInCommands, ready: 'main-screen',
    async open(page) {
      await page.locator('.panel-links button').nth(0).click();
      await page.getByTestId('settings-page').waitFor();
    },
  },
  {
    name: 'reset dialog', start: signedInCommands, ready: 'main-screen',
    async open(page) {
      await page.locator('.panel-links button').nth(0).click();
      await page.getByTestId('reset-button').click();
      await page.getByRole('dialog').waitFor();
    },
  },
  {
    name: 'progress', start: signedInCommands, ready: 'main-screen',
    commands: {
      install_assembly: {
        until: 'cancel_launch', error: 'cancelled', kind: 'cancelled',
        events: [{ at: 0, event: 'launcher://progress', payload: progress('install', 35, 'mods/b.jar', { speed: '9.8 MB/s', bytesDone: 20 * MB, bytesTotal: 95 * MB }) }],
      },
    },
    async open(page) {
      await page.getByTestId('play').click();
      await page.getByTestId('progress-card').waitFor();
    },
  },
  {
    name: 'playing', start: signedInCommands, ready: 'main-screen',
    async open(page) {
      await page.evaluate(() => window.__fake.emit('minecraft://state', true));
      await page.locator('[data-testid="play"][data-state="playing"]').waitFor();
    },
  },
  {
    name: 'outage', start: signedInCommands, ready: 'offline-banner',
    commands: {
      fetch_news: { error: 'request failed for http://127.0.0.1:9/news' },
      fetch_assemblies: { error: 'request failed for http://127.0.0.1:9/assemblies' },
      load_cached_assemblies: { result: { assemblies: ASSEMBLIES, savedAtUnix: 1_700_000_000, offline: true } },
    },
  },
  {
    name: 'update required', start: signedInCommands, ready: 'update-banner',
    commands: { check_launcher_update: { result: UPDATE } },
    async open(page) {
      await page.getByTestId('play').click();
      await page.getByTestId('update-dialog').waitFor();
    },
  },
  {
    name: 'debug console', label: 'debug-console', start: () => ({}), ready: 'debug-console',
    async open(page, lang) {
      await page.evaluate((language) => window.__fake.emit('debug-console://sync', {
        lines: ['12:00:01 [launcher.command] fetch_assemblies ok', '12:00:02 [discord] presence connected'],
        language, selectedProfileName: 'magic-tech', isLaunching: false, gameRunning: true,
      }), lang);
      await page.getByTestId('debug-lines').waitFor();
    },
  },
];

for (const lang of ['ru', 'uk', 'en']) {
  describe(`axe in ${lang}`, () => {
    for (const screen of SCREENS) {
      it(screen.name, async () => {
        const page = await openApp(app.browser, app.url, {
          label: screen.label ?? 'main',
          commands: { ...screen.start({ ...SETTINGS, language: lang }), ...screen.commands },
        });
        await page.getByTestId(screen.ready).waitFor();
        await screen.open?.(page, lang);
        const violations = await axeViolations(page);
        assert.equal(violations.length, 0, `${screen.name} (${lang}):\n${violations.join('\n')}`);
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      });
    }
  });
}
