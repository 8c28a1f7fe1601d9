import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from '../src/bridge/bridge';
import type { AuthSession, LauncherSettings, ServerProfile, UserProfile } from '../src/bridge/records';
import type { ErrorKind } from '../src/bridge/commandError';
import { createLauncherStore } from '../src/store/launcher';
import { asksForCode } from '../src/lib/errors';
import { IDLE, type Operation } from '../src/store/operation';
import { commands, fakeTransport } from './fakeTransport';

const SETTINGS: LauncherSettings = {
  language: 'en',
  gameDirectory: '/home/p/.vellora',
  javaPath: 'java',
  ramMb: 4096,
  autoRam: false,
  theme: 'vellora-dark',
  hideLauncherOnGameStart: true,
  closeToTray: true,
  debugConsoleEnabled: false,
  discordPresence: true,
  joinOnStartOff: [],
};
const SESSION: AuthSession = { accessToken: 'tok', refreshToken: null, expiresAtUnix: 2_000_000_000, login: 'steve' };
const PROFILE: UserProfile = { nickname: 'Steve', uuid: 'u-1' };
const ASSEMBLIES: ServerProfile[] = [{ name: 'magic' }, { name: 'tech' }];
const NEWS = [{ id: 1, title: 'Hello' }];
const NOON = new Date(2024, 4, 1, 12, 0, 0);

function setup(overrides: Record<string, (args: Record<string, unknown> | undefined) => unknown> = {}) {
  const transport = fakeTransport({
    restore_session: () => ({ session: null, profile: null }),
    load_settings: () => SETTINGS,
    fetch_news: () => NEWS,
    fetch_assemblies: () => ASSEMBLIES,
    login: () => ({ session: SESSION, profile: PROFILE }),
    install_assembly: () => ({ stage: 'ready', percent: 100, detail: 'ready' }),
    ...overrides,
  });
  const store = createLauncherStore(createBridge(transport), { now: () => NOON });
  return { transport, store, state: () => store.getState() };
}

/** A command failing as the core fails it: the text, and the kind beside it when given. */
const fail = (text: string, kind?: ErrorKind) => () => {
  throw Object.assign(new Error(text), kind ? { kind } : {});
};
const internal = (text: string) => ({ kind: 'internal', text });
// An error notice carries what the player read and the error, for "Copy details".
const errorNotice = (message: string, error: { kind: string; text: string }) =>
  ({ type: 'error', message, details: `${message}\n${error.kind}: ${error.text}` });

/** A store as it is after a sign-in (settings loaded, first server chosen). */
async function signedIn(overrides: Parameters<typeof setup>[0] = {}) {
  const ctx = setup(overrides);
  await ctx.state().login({ login: 'steve', password: 'pw', remember: true });
  ctx.transport.log.length = 0;
  ctx.store.setState({ debugLines: [], notice: null });
  return ctx;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const LAUNCHING: Operation = { task: 'launching', cancelling: false, gameRunning: false };

describe('bootstrap', () => {
  it('clears progress first, then loads everything and picks the first server', async () => {
    const { state, transport } = setup({
      restore_session: () => ({ session: SESSION, profile: PROFILE }),
    });
    const booting = state().bootstrap();
    expect(state().isBooting).toBe(true);
    await booting;
    expect(commands(transport)[0]).toBe('clear_launcher_progress');
    expect(commands(transport).slice(1).sort()).toEqual(['fetch_assemblies', 'fetch_news', 'load_settings', 'restore_session']);
    expect(state()).toMatchObject({
      session: SESSION,
      profile: PROFILE,
      settings: SETTINGS,
      news: NEWS,
      assemblies: ASSEMBLIES,
      selectedProfile: ASSEMBLIES[0],
      isBooting: false,
      error: null,
    });
    expect(state().debugLines).toEqual(['12:00:00 [app] launcher bootstrapped']);
  });

  // The network's outages never keep a remembered player from the main page.
  const KEPT = { assemblies: [{ name: 'kept' }], savedAtUnix: 1_700_000_000, offline: true };
  it.each([
    ['the news fail', { fetch_news: fail('news down') }, { news: [], newsUnavailable: true, assemblies: ASSEMBLIES, catalogueOffline: false }],
    [
      'the catalogue fails with a kept list',
      { fetch_assemblies: fail('request failed'), load_cached_assemblies: () => KEPT },
      { news: NEWS, assemblies: KEPT.assemblies, selectedProfile: KEPT.assemblies[0], catalogueOffline: true, catalogueSavedAt: 1_700_000_000 },
    ],
    [
      'the catalogue fails without a kept list',
      { fetch_assemblies: fail('request failed') },
      { assemblies: [], selectedProfile: null, catalogueOffline: true, catalogueSavedAt: null },
    ],
    [
      'everything of the network fails',
      { fetch_news: fail('x'), fetch_assemblies: fail('y'), load_cached_assemblies: fail('disk') },
      { news: [], assemblies: [], catalogueOffline: true },
    ],
  ])('reaches the main page when %s', async (_, handlers, expected) => {
    const { state } = setup({ restore_session: () => ({ session: SESSION, profile: PROFILE }), ...handlers });
    await state().bootstrap();
    expect(state()).toMatchObject({ isBooting: false, error: null, bootFailed: false, session: SESSION, settings: SETTINGS, ...expected });
  });

  it.each([
    ['a failing session restore', { restore_session: fail('keyring locked') }, 'keyring locked'],
    ['a failure without text', { load_settings: fail('') }, 'Failed to boot launcher'],
  ])('offers a retry on the sign-in screen after %s', async (_, handlers, error) => {
    const { state } = setup(handlers);
    await state().bootstrap();
    expect(state()).toMatchObject({ isBooting: false, error: internal(error), bootFailed: true, session: null, settings: null });
    expect(state().debugLines.at(-1)).toBe(`12:00:00 [app] boot error ${error}`);
  });

  it('goes on when clearing progress fails', async () => {
    const { state } = setup({ clear_launcher_progress: fail('poisoned') });
    await state().bootstrap();
    expect(state()).toMatchObject({ isBooting: false, error: null, settings: SETTINGS });
  });
});

describe('login', () => {
  it('stores the session, credentials and catalogue and shows a timed success notice', async () => {
    const { state, transport } = setup();
    await state().login({ login: 'steve', password: 'pw', remember: true });
    expect(transport.log[0]).toEqual({ command: 'login', args: { payload: { login: 'steve', password: 'pw', remember: true } } });
    expect(state()).toMatchObject({
      session: SESSION,
      profile: PROFILE,
      lastCredentials: { login: 'steve', password: 'pw' },
      settings: SETTINGS,
      selectedProfile: ASSEMBLIES[0],
      isBooting: false,
      isAuthLoading: false,
      notice: { type: 'success', message: 'Signed in successfully' },
    });
    expect(state().debugLines).toEqual(['12:00:00 [auth] login ok steve']);
    vi.advanceTimersByTime(2499);
    expect(state().notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state().notice).toBeNull();
  });

  // The kind decides; the raw text goes to the debug lines.
  it.each<[ErrorKind, string, { type: string; message: string } | null]>([
    ['auth.totp_required', 'TOTP_REQUIRED', null],
    ['auth.totp_wrong', 'totp code invalid', null],
    // Before the first sign-in no settings say the language: the notice is Russian.
    ['auth.bad_credentials', 'Invalid password', { type: 'error', message: 'Неверный логин или пароль. Проверьте их и попробуйте ещё раз.' }],
    ['auth.blocked', 'account banned', { type: 'error', message: 'Вход в этот аккаунт закрыт. Обратитесь в поддержку Vellora.' }],
    ['http.status', 'Too many attempts, wait a minute', { type: 'error', message: 'Too many attempts, wait a minute' }],
    ['internal', 'Login failed', { type: 'error', message: 'Login failed' }],
    ['internal', 'Введите код', { type: 'error', message: 'Введите код' }],
  ])('answers %s (%j) with notice %j', async (kind, text, notice) => {
    const { state } = setup({ login: fail(text, kind) });
    await expect(state().login({ login: 'steve', password: 'pw', remember: true })).resolves.toEqual({ ok: false, error: { kind, text } });
    expect(state()).toMatchObject({ isAuthLoading: false, error: { kind, text }, notice, session: null });
    expect(state().debugLines).toEqual([`12:00:00 [auth] login error ${text}`]);
  });

  it('signs in to an offline catalogue when loading it fails', async () => {
    const { state } = setup({ fetch_assemblies: fail('catalogue down') });
    await state().login({ login: 'steve', password: 'pw', remember: true });
    expect(state()).toMatchObject({ session: SESSION, error: null, assemblies: [], catalogueOffline: true });
    expect(state().notice?.type).toBe('success');
  });

  it('uses the localised fallback for an empty error', async () => {
    const { state, store } = setup({ login: fail('') });
    store.setState({ settings: { ...SETTINGS, language: 'uk' } });
    await expect(state().login({ login: 'a', password: 'b', remember: true })).resolves.toEqual({ ok: false, error: internal('Помилка входу') });
  });

  it('keeps an error notice up until the player dismisses it or a newer one takes its place', async () => {
    let attempts = 0;
    const { state } = setup({
      login: () => (++attempts < 3 ? fail('Invalid password')() : { session: SESSION, profile: PROFILE }),
    });
    await state().login({ login: 'a', password: 'b', remember: true });
    vi.advanceTimersByTime(60_000);
    expect(state().notice?.type).toBe('error');
    state().dismissNotice();
    expect(state().notice).toBeNull();

    await state().login({ login: 'a', password: 'b', remember: true });
    expect(state().notice?.type).toBe('error');
    await state().login({ login: 'a', password: 'c', remember: true });
    expect(state().notice?.type).toBe('success');
    vi.advanceTimersByTime(2500);
    expect(state().notice).toBeNull();
  });
});

describe('register', () => {
  const payload = { login: 'alex', email: 'a@x', password: 'one', confirmPassword: 'two' };

  it('sends the form unchanged and reports success', async () => {
    const { state, transport } = setup();
    await expect(state().register(payload)).resolves.toEqual({ ok: true, value: undefined });
    expect(transport.log).toEqual([{ command: 'register', args: { payload } }]);
    expect(state()).toMatchObject({ isAuthLoading: false, error: null, notice: { type: 'success' }, session: null });
    expect(state().debugLines).toEqual(['12:00:00 [auth] register ok alex']);
  });

  it.each<[ErrorKind, string]>([
    ['http.status', 'Passwords do not match'],
    ['internal', 'Passwords do not match'],
    ['network.unreachable', 'Нет связи с сервером. Проверьте подключение к интернету и попробуйте ещё раз.'],
  ])('answers %s with the failure and shows %j', async (kind, message) => {
    const { state } = setup({ register: fail('Passwords do not match', kind) });
    await expect(state().register(payload)).resolves.toEqual({ ok: false, error: { kind, text: 'Passwords do not match' } });
    expect(state()).toMatchObject({
      isAuthLoading: false,
      error: { kind, text: 'Passwords do not match' },
      notice: errorNotice(message, { kind, text: 'Passwords do not match' }),
    });
  });
});

describe('logout', () => {
  it('forgets the account and boots again', async () => {
    const { state, transport } = await signedIn();
    await state().logout();
    expect(commands(transport).slice(0, 3)).toEqual(['logout', 'clear_launcher_progress', 'clear_launcher_progress']);
    expect(state()).toMatchObject({ session: null, profile: null, lastCredentials: null, isBooting: false });
    expect(state().debugLines.map((l) => l.slice(9))).toEqual(['[auth] logout', '[app] launcher bootstrapped']);
  });

  it('changes nothing when the command fails, and says so', async () => {
    const { state } = await signedIn({ logout: fail('offline') });
    await expect(state().logout()).resolves.toEqual({ ok: false, error: internal('offline') });
    expect(state().session).toEqual(SESSION);
    expect(state().notice).toEqual(errorNotice('Failed to sign out: offline', internal('offline')));
  });
});

describe('saveSettings', () => {
  it('stores the new settings after the core saved them', async () => {
    const { state, transport } = await signedIn();
    const next = { ...SETTINGS, language: 'uk', gameDirectory: 'D:/games', discordPresence: false };
    await state().saveSettings(next);
    expect(transport.log).toEqual([{ command: 'save_settings', args: { settings: next } }]);
    expect(state().settings).toEqual(next);
    expect(state().debugLines).toEqual(['12:00:00 [settings] saved lang=uk dir=D:/games']);
  });

  it.each([
    ['an unknown error', 'settings locked', 'Failed to save settings: settings locked'],
    ['a known kind', 'failed to write settings.json', 'Failed to save settings: No permission to write to the game folder. Check the folder permissions or choose another folder in the settings.'],
  ])('keeps the previous settings on %s and says why', async (_, error, message) => {
    const kind = error.startsWith('failed to write') ? 'disk.permission' : undefined;
    const { state } = await signedIn({ save_settings: fail(error, kind) });
    await expect(state().saveSettings({ ...SETTINGS, language: 'uk' })).resolves.toMatchObject({ ok: false, error: { text: error } });
    expect(state().settings).toEqual(SETTINGS);
    expect(state().notice).toEqual(errorNotice(message, { kind: kind ?? 'internal', text: error }));
    expect(state().debugLines).toEqual([`12:00:00 [settings] save error ${error}`]);
  });
});

describe('resetAssembly', () => {
  it.each([
    [undefined, false, '12:00:00 [reset] ok profile=tech'],
    [false, false, '12:00:00 [reset] ok profile=tech'],
    [true, true, "12:00:00 [reset] ok profile=tech with the player's worlds"],
  ])('reports success; the player\'s worlds go only when asked (%j)', async (asked, sent, line) => {
    const { state, transport } = await signedIn();
    await state().resetAssembly(ASSEMBLIES[1]!, '/g', asked);
    expect(transport.log).toEqual([
      { command: 'reset_assembly_files', args: { profile: ASSEMBLIES[1], gameDirectory: '/g', deletePlayerData: sent } },
    ]);
    expect(state().notice).toEqual({ type: 'success', message: 'Build reset completed' });
    expect(state().debugLines).toEqual([line]);
  });

  it.each([
    ['access denied', 'access denied'],
    ['', 'Reset failed'],
  ])('rejects with the text for error %j', async (error, text) => {
    const { state } = await signedIn({ reset_assembly_files: fail(error) });
    await expect(state().resetAssembly(ASSEMBLIES[0]!, '/g')).resolves.toEqual({ ok: false, error: internal(text) });
    expect(state().notice).toEqual(errorNotice(text, internal(text)));
    expect(state().debugLines).toEqual([`12:00:00 [reset] error ${text}`]);
  });
});

describe('showDebugTerminal', () => {
  it('tells the player when the log terminal does not open, and logs why', async () => {
    const why = 'no terminal emulator found (tried x-terminal-emulator, gnome-terminal)';
    const { state } = await signedIn({ open_debug_terminal: fail(why) });
    await expect(state().showDebugTerminal(true)).resolves.toEqual({ ok: false, error: internal(why) });
    expect(state().notice).toEqual({
      type: 'error',
      message: 'The log terminal did not open: no terminal program was found, or it did not start. The debug console window shows the same log.',
    });
    expect(state().debugLines).toEqual([`12:00:00 [terminal] error ${why}`]);
  });

  it('opens quietly when it can', async () => {
    const { state } = await signedIn();
    await expect(state().showDebugTerminal(true)).resolves.toEqual({ ok: true, value: undefined });
    expect(state().notice).toBeNull();
  });
});

describe('verifyAssembly', () => {
  it('runs the install with verify full, shows its progress and reports success', async () => {
    const { state, transport } = await signedIn({
      install_assembly: () => {
        expect(state()).toMatchObject({ operation: { task: 'verifying' }, progress: { stage: 'install', detail: 'Verifying build files' } });
        // The install's own records take the card meanwhile.
        state().handleLauncherProgress({ stage: 'install', percent: 40, detail: 'Проверено 4/10: a.jar' });
        expect(state().progress).toMatchObject({ percent: 40 });
        return { stage: 'ready', percent: 100 };
      },
    });
    await state().verifyAssembly(ASSEMBLIES[1]!, '/g');
    expect(transport.log).toEqual([
      { command: 'clear_launcher_progress', args: undefined },
      { command: 'install_assembly', args: { profile: ASSEMBLIES[1], gameDirectory: '/g', verify: 'full' } },
      { command: 'clear_launcher_progress', args: undefined },
    ]);
    expect(state()).toMatchObject({ operation: IDLE, progress: null });
    expect(state().notice).toEqual({ type: 'success', message: 'Build files verified' });
    expect(state().debugLines.at(-1)).toBe('12:00:00 [verify] ok profile=tech');
  });

  it.each<[string, ErrorKind, string, string]>([
    ['disk on fire', 'internal', 'error', 'Failed to verify files: disk on fire'],
    ['write failed: No space left on device', 'disk.full', 'error', 'Failed to verify files: There is no space left on the disk. Free some space and try again.'],
    ['cancelled', 'cancelled', 'info', 'File verification cancelled'],
  ])('on %j (%s) clears the card, says so and answers with the error', async (text, kind, type, message) => {
    const { state } = await signedIn({ install_assembly: fail(text, kind) });
    await expect(state().verifyAssembly(ASSEMBLIES[0]!, '/g')).resolves.toEqual({ ok: false, error: { kind, text } });
    expect(state()).toMatchObject({ operation: IDLE, progress: null });
    expect(state().notice).toEqual(type === 'error' ? errorNotice(message, { kind, text }) : { type, message });
    expect(state().debugLines.at(-1)).toBe(`12:00:00 [verify] error ${text}`);
  });
});

describe('launchSelectedProfile', () => {
  it.each([
    ['session', { session: null }, 'No server selected or session is missing'],
    // Without settings the notice speaks the default language.
    ['settings', { settings: null }, 'Сервер не выбран или отсутствует сессия'],
    ['selected server', { selectedProfile: null }, 'No server selected or session is missing'],
  ])('refuses without a %s', async (_, missing, message) => {
    const { state, store, transport } = await signedIn();
    store.setState(missing);
    await state().launchSelectedProfile();
    expect(state().notice).toEqual({ type: 'error', message });
    expect(transport.log).toEqual([]);
    expect(state().operation).toEqual(IDLE);
  });

  it('installs, then launches with the last credentials, then clears the card', async () => {
    const { state, transport } = await signedIn();
    const launching = state().launchSelectedProfile();
    expect(state()).toMatchObject({
      operation: { task: 'launching', cancelling: false, gameRunning: false },
      progress: { stage: 'install', step: 'manifest', percent: 0, detail: 'Preparing Minecraft launch' },
    });
    await launching;
    expect(commands(transport)).toEqual(['clear_launcher_progress', 'install_assembly', 'launch_minecraft']);
    expect(transport.log[1]!.args).toEqual({ profile: ASSEMBLIES[0], gameDirectory: SETTINGS.gameDirectory });
    expect(transport.log[2]!.args).toEqual({
      request: { profile: ASSEMBLIES[0], session: SESSION, login: 'steve', password: 'pw', settings: SETTINGS },
    });
    expect(state()).toMatchObject({
      operation: { task: 'idle', cancelling: false, gameRunning: true },
      progress: { stage: 'launch', percent: 100, detail: 'Minecraft is starting' },
      notice: { type: 'success', message: 'Minecraft launch started' },
    });
    expect(state().debugLines.map((l) => l.slice(9))).toEqual([
      '[launch] start profile=magic',
      '[launch] install complete 100%',
      '[launch] minecraft process started',
    ]);
    await vi.advanceTimersByTimeAsync(2600);
    expect(state().progress).toBeNull();
    expect(commands(transport).at(-1)).toBe('clear_launcher_progress');
  });

  it.each([
    ['a remembered session', null, { login: 'steve', password: '' }],
    ['a session without a login', { login: null }, { login: '', password: '' }],
  ])('falls back to the stored credentials after %s', async (_, sessionPatch, expected) => {
    const { state, store, transport } = await signedIn();
    store.setState({ lastCredentials: null, session: { ...SESSION, ...(sessionPatch ?? {}) } });
    await state().launchSelectedProfile();
    const { request } = transport.log.find((c) => c.command === 'launch_minecraft')!.args as { request: { login: string; password: string } };
    expect({ login: request.login, password: request.password }).toEqual(expected);
  });

  // Known kinds read as a sentence in the player's language; the raw text stays in the debug lines.
  it.each([
    ['install', { install_assembly: fail('hash mismatch for mods/a.jar', 'checksum') }, 'hash mismatch for mods/a.jar', 'A file arrived damaged. Please try again.', false],
    ['install offline', { install_assembly: fail('request failed for http://127.0.0.1:9/m.json', 'network.unreachable') }, 'request failed for http://127.0.0.1:9/m.json', 'Cannot reach the server. Check your internet connection and try again.', false],
    ['install at a failing server', { install_assembly: fail('request failed for http://h/m.json with status 503', 'http.status') }, 'request failed for http://h/m.json with status 503', 'The server could not provide the files. Please try again later.', false],
    ['launch', { launch_minecraft: fail('java not found', 'java.missing') }, 'java not found', 'Could not find or download Java. Check your internet connection and try again.', true],
    ['launch of an internal error', { launch_minecraft: fail('mainClass is missing') }, 'mainClass is missing', 'mainClass is missing', true],
    ['launch without text', { launch_minecraft: fail('') }, 'Failed to launch Minecraft', 'Failed to launch Minecraft', true],
  ])('reports a failed %s and returns to idle', async (_, handlers, text, shown, launched) => {
    const { state, transport } = await signedIn(handlers);
    await expect(state().launchSelectedProfile()).resolves.toMatchObject({ ok: false, error: { text } });
    expect(state()).toMatchObject({ operation: IDLE, progress: null, notice: { type: 'error', message: shown } });
    expect(commands(transport).includes('launch_minecraft')).toBe(launched);
    expect(commands(transport).at(-1)).toBe('clear_launcher_progress');
    expect(state().debugLines.at(-1)).toBe(`12:00:00 [launch] error ${text}`);
  });

  it('opens the debug console first when enabled, and survives its failure', async () => {
    const { state, store, transport } = await signedIn();
    store.setState({ settings: { ...SETTINGS, debugConsoleEnabled: true } });
    transport.showDebugConsole = vi.fn(() => Promise.reject(new Error('')));
    await state().launchSelectedProfile();
    expect(transport.showDebugConsole).toHaveBeenCalledTimes(1);
    expect(state().debugLines[0]).toBe('12:00:00 [debug] console open error Failed to create debug console window');
    expect(state().notice?.type).toBe('success');
  });
});

describe('progress and debug lines', () => {
  it.each([
    [{ stage: 'install', percent: 40, detail: 'mods', speed: '3 MB/s' }, '[progress] install 40% mods 3 MB/s'],
    [{ stage: 'install', percent: 40, detail: 'mods' }, '[progress] install 40% mods'],
    [{ stage: 'ready', percent: 100, detail: null, speed: null }, '[progress] ready 100%'],
    [{ stage: 'install', percent: 5, speed: '1 MB/s' }, '[progress] install 5%  1 MB/s'],
  ])('%j is logged as %j', (progress, line) => {
    const { state, store } = setup();
    store.setState({ operation: LAUNCHING });
    state().handleLauncherProgress(progress);
    expect(state().progress).toEqual(progress);
    expect(state().debugLines).toEqual([`12:00:00 ${line}`]);
  });

  it('clears the progress and selects servers', () => {
    const { state } = setup();
    state().handleLauncherProgress({ stage: 'install', percent: 1 });
    state().clearProgress();
    state().selectProfile(ASSEMBLIES[1]!);
    expect(state().progress).toBeNull();
    expect(state().selectedProfile).toBe(ASSEMBLIES[1]);
  });

  it('applies a record once although it arrives under two names and by polling', () => {
    const { state, store } = setup();
    store.setState({ operation: LAUNCHING });
    const record = { stage: 'install', percent: 40, detail: 'mods', speed: '3 MB/s', bytesDone: 10, bytesTotal: 20 };
    for (let i = 0; i < 4; i++) state().handleLauncherProgress({ ...record });
    state().handleLauncherProgress({ ...record, bytesDone: 12 });
    expect(state().debugLines).toHaveLength(2);
    expect(state().progress).toEqual({ ...record, bytesDone: 12 });
  });

  it('moves one bar for the whole Play action forward only, and starts the next operation at 0', async () => {
    // The records of a Play as the core sends them: the install's percent
    // runs to 100, then the launch's starts again at 6 (a sign-in retry
    // even steps back to 6 after 8), with the Java runtime's download between.
    const play = [
      { stage: 'install', step: 'manifest', percent: 3 },
      { stage: 'install', step: 'files', percent: 18, bytesDone: 0, bytesTotal: 300 },
      { stage: 'install', step: 'files', percent: 49, bytesDone: 150, bytesTotal: 300 },
      { stage: 'install', step: 'files', percent: 18, detail: 'retry 2/3' },
      { stage: 'install', step: 'files', percent: 80, bytesDone: 300, bytesTotal: 300 },
      { stage: 'install', step: 'agent', percent: 92 },
      { stage: 'ready', step: 'ready', percent: 100 },
      { stage: 'auth', step: 'auth', percent: 6 },
      { stage: 'auth', step: 'auth', percent: 8 },
      { stage: 'auth', step: 'auth', percent: 6 },
      { stage: 'auth', step: 'auth', percent: 14 },
      { stage: 'launch', step: 'start', percent: 22 },
      { stage: 'launch', step: 'start', percent: 34 },
      { stage: 'launch', step: 'java', percent: 35, bytesDone: 1, bytesTotal: 100 },
      { stage: 'launch', step: 'java', percent: 41, bytesDone: 50, bytesTotal: 100 },
      { stage: 'launch', step: 'java', percent: 47, bytesDone: 100, bytesTotal: 100 },
      { stage: 'launch', step: 'agent', percent: 48 },
      { stage: 'launch', step: 'natives', percent: 60 },
      { stage: 'launch', step: 'start', percent: 92 },
      { stage: 'launch', step: 'start', percent: 100 },
    ];
    let resolveInstall: (value: unknown) => void = () => undefined;
    let resolveLaunch: (value: unknown) => void = () => undefined;
    const { state, store } = await signedIn({
      install_assembly: () => new Promise((resolve) => (resolveInstall = resolve)),
      launch_minecraft: () => new Promise((resolve) => (resolveLaunch = resolve)),
    });
    store.setState({ progressBar: 73 }); // the last operation's bar
    const launching = state().launchSelectedProfile();
    expect(state().progressBar).toBe(0);
    await vi.advanceTimersByTimeAsync(0); // the install is running
    const bars: number[] = [];
    for (const record of play) {
      if (record.stage === 'auth' && bars.length === 7) {
        resolveInstall({ stage: 'ready', step: 'ready', percent: 100 });
        await vi.advanceTimersByTimeAsync(0);
      }
      state().handleLauncherProgress(record);
      bars.push(state().progressBar);
    }
    resolveLaunch(null);
    await launching;
    expect(bars.every((bar, i) => i === 0 || bar >= bars[i - 1]!)).toBe(true);
    // By bytes within the files; the install's end is not the Play's end;
    // the runtime's download moves the bar most of the launch's way.
    expect(bars[2]).toBeGreaterThan(bars[1]!);
    expect(bars[6]).toBeLessThan(100);
    expect(bars[15]! - bars[12]!).toBeGreaterThan(20);
    expect(bars[bars.length - 1]).toBe(100);
    expect(state().progressBar).toBe(100);

    state().setGameRunning(false);
    const verifying = state().verifyAssembly(ASSEMBLIES[0]!, SETTINGS.gameDirectory);
    expect(state().progressBar).toBe(0);
    await vi.advanceTimersByTimeAsync(0);
    state().handleLauncherProgress({ stage: 'install', step: 'files', percent: 30 });
    expect(state().progressBar).toBe(30);
    resolveInstall({ stage: 'ready', step: 'ready', percent: 100 });
    await verifying;
  });

  it('ignores records that arrive when no install, launch or update runs', () => {
    const { state } = setup();
    state().handleLauncherProgress({ stage: 'install', percent: 12, detail: 'retry 2/3' });
    expect(state().progress).toBeNull();
    expect(state().debugLines).toEqual([]);
  });

  it('keeps the newest 80 lines', () => {
    const { state } = setup();
    for (let i = 1; i <= 81; i++) state().appendDebugLine(`line ${i}`);
    expect(state().debugLines).toHaveLength(80);
    expect(state().debugLines[0]).toBe('12:00:00 line 2');
  });
});

describe('cancel', () => {
  const deferred = () => {
    let resolve!: (v: unknown) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise((ok, no) => {
      resolve = ok;
      reject = no;
    });
    return { promise, resolve, reject };
  };

  it('stops a running install: the core answers "cancelled" and the player reads a calm notice', async () => {
    const install = deferred();
    const { state, transport } = await signedIn({ install_assembly: () => install.promise });
    const launching = state().launchSelectedProfile();
    await vi.advanceTimersByTimeAsync(0);
    await state().cancelLaunch();
    expect(state().operation).toEqual({ task: 'launching', cancelling: true, gameRunning: false });
    await state().cancelLaunch(); // a second press sends nothing more
    expect(commands(transport).filter((c) => c === 'cancel_launch')).toHaveLength(1);
    install.reject(Object.assign(new Error('cancelled'), { kind: 'cancelled' }));
    await launching;
    expect(state()).toMatchObject({ operation: IDLE, progress: null, notice: { type: 'info', message: 'Launch cancelled' } });
    expect(commands(transport)).not.toContain('launch_minecraft');
    expect(state().debugLines.slice(-2).map((l) => l.slice(9))).toEqual(['[launch] cancel requested', '[launch] error cancelled']);
  });

  it('does not launch when the cancel came as the install finished', async () => {
    const install = deferred();
    const { state, transport } = await signedIn({ install_assembly: () => install.promise });
    const launching = state().launchSelectedProfile();
    await vi.advanceTimersByTimeAsync(0);
    await state().cancelLaunch();
    install.resolve({ stage: 'ready', percent: 100 });
    await launching;
    expect(commands(transport)).not.toContain('launch_minecraft');
    expect(state().notice).toEqual({ type: 'info', message: 'Launch cancelled' });
  });

  it('does nothing when nothing runs', async () => {
    const { state, transport } = await signedIn();
    await state().cancelLaunch();
    expect(transport.log).toEqual([]);
  });
});

describe('one operation at a time', () => {
  it.each<[string, Operation]>([
    ['the game runs', { ...IDLE, gameRunning: true }],
    ['a launch runs', LAUNCHING],
    ['the launcher updates', { ...IDLE, task: 'updating' }],
    ['files are verified', { ...IDLE, task: 'verifying' }],
  ])('refuses to launch while %s', async (_, busy) => {
    const { state, store, transport } = await signedIn();
    store.setState({ operation: busy });
    await expect(state().launchSelectedProfile()).resolves.toMatchObject({ ok: false, error: { kind: 'busy' } });
    expect(transport.log).toEqual([]);
    expect(state().operation).toEqual(busy);
  });

  it.each([
    ['reset', (s: ReturnType<typeof setup>['state']) => s().resetAssembly(ASSEMBLIES[0]!, '/g')],
    ['sign-out', (s: ReturnType<typeof setup>['state']) => s().logout()],
    ['launcher update', (s: ReturnType<typeof setup>['state']) => s().installLauncherUpdate()],
    ['verification', (s: ReturnType<typeof setup>['state']) => s().verifyAssembly(ASSEMBLIES[0]!, '/g')],
  ])('refuses %s during an install or a verification', async (_, run) => {
    for (const busy of [LAUNCHING, { ...IDLE, task: 'verifying' } as const]) {
      const { state, store, transport } = await signedIn();
      store.setState({ operation: busy });
      await expect(run(state)).resolves.toMatchObject({ ok: false, error: { kind: 'busy' } });
      expect(transport.log).toEqual([]);
    }
  });

  it('keeps the card of a new launch when the previous launch clears its own', async () => {
    let installs = 0;
    const { state } = await signedIn({
      install_assembly: () => (++installs === 1 ? { stage: 'ready', percent: 100 } : new Promise(() => undefined)),
    });
    await state().launchSelectedProfile(); // its card is cleared 2600 ms later
    state().setGameRunning(false); // the game ended at once
    await vi.advanceTimersByTimeAsync(1000);
    void state().launchSelectedProfile(); // still installing when that time comes
    await vi.advanceTimersByTimeAsync(3000);
    expect(state().progress).toMatchObject({ stage: 'install', step: 'manifest', percent: 0 });
  });
});

describe('operation', () => {
  it('goes from launching to the running game to idle', async () => {
    const { state, store, transport } = await signedIn({
      launch_minecraft: () => {
        // The core reports the game's start before it answers the launch.
        transport.emit('minecraft://state', true);
        return null;
      },
    });
    createBridge(transport).onMinecraftRuntimeState((running) => state().setGameRunning(running));
    const seen: Operation[] = [];
    const off = store.subscribe((s) => {
      if (seen.at(-1) !== s.operation) seen.push(s.operation);
    });
    await state().launchSelectedProfile();
    transport.emit('minecraft://state', false);
    off();
    expect(seen).toEqual([
      LAUNCHING,
      { task: 'launching', cancelling: false, gameRunning: true },
      { task: 'idle', cancelling: false, gameRunning: true },
      IDLE,
    ]);
  });

  it('keeps the running game beside a verification and an update, and refuses a second launch', async () => {
    const { state, transport } = await signedIn({ download_and_install_launcher_update: fail('no space left', 'disk.full') });
    state().setGameRunning(true);
    await expect(state().verifyAssembly(ASSEMBLIES[0]!, '/g')).resolves.toEqual({ ok: true, value: undefined });
    expect(state().operation).toEqual({ ...IDLE, gameRunning: true });
    await state().installLauncherUpdate();
    expect(state().operation).toEqual({ ...IDLE, gameRunning: true });
    expect(state().notice).toEqual(errorNotice('Failed to install the update: There is no space left on the disk. Free some space and try again.', { kind: 'disk.full', text: 'no space left' }));
    transport.log.length = 0;
    await expect(state().launchSelectedProfile()).resolves.toMatchObject({ ok: false, error: { kind: 'busy' } });
    expect(transport.log).toEqual([]);
  });
});

describe('page commands', () => {
  // The screens show these failures; the store answers with the kind and logs the core's text.
  it.each<[string, string, (s: ReturnType<typeof setup>['state']) => Promise<unknown>, string]>([
    ['mods load', 'get_optional_mods', (s) => s().loadOptionalMods(ASSEMBLIES[0]!), '[mods] load error'],
    ['mods save', 'save_optional_mods', (s) => s().saveOptionalMods(ASSEMBLIES[0]!, ['a']), '[mods] save error'],
    ['diagnostics', 'collect_diagnostics', (s) => s().collectDiagnostics(), '[diagnostics] error'],
    ['update check', 'check_launcher_update', (s) => s().checkLauncherUpdate(), '[update] check error'],
  ])('%s answers with the kind and logs the core text', async (_, command, run, line) => {
    const { state } = await signedIn({ [command]: fail('connect to 127.0.0.1:9 refused', 'network.unreachable') });
    await expect(run(state)).resolves.toEqual({ ok: false, error: { kind: 'network.unreachable', text: 'connect to 127.0.0.1:9 refused' } });
    expect(state().debugLines).toEqual([`12:00:00 ${line} connect to 127.0.0.1:9 refused`]);
    expect(state().notice).toBeNull();
  });

  it('keeps the update state once: what the check found and how it failed', async () => {
    const INFO = { currentVersion: '0.1.0', version: '0.2.0', target: 't', downloadUrl: 'u', mandatory: false };
    let answer: () => unknown = () => INFO;
    const { state } = await signedIn({ check_launcher_update: () => answer() });
    const checking = state().checkLauncherUpdate();
    expect(state().updateStatus).toBe('checking');
    await expect(checking).resolves.toEqual({ ok: true, value: INFO });
    expect(state()).toMatchObject({ launcherUpdate: INFO, updateStatus: 'available', updateError: null });
    answer = fail('timed out', 'network.timeout');
    await state().checkLauncherUpdate();
    expect(state()).toMatchObject({
      updateStatus: 'error',
      updateError: { step: 'check', error: { kind: 'network.timeout', text: 'timed out' } },
    });
  });
});

describe('second factor', () => {
  it('answers a code demand by its kind, whatever the words', async () => {
    const { state } = setup({ login: fail('Bitte Code eingeben', 'auth.totp_required') });
    const result = await state().login({ login: 'steve', password: 'pw', remember: true });
    expect(result.ok === false && asksForCode(result.error)).toBe(true);
    expect(state().notice).toBeNull();
    // The same words without the kind are an ordinary refusal.
    const plain = setup({ login: fail('TOTP_REQUIRED') });
    const refused = await plain.state().login({ login: 'steve', password: 'pw', remember: true });
    expect(refused.ok === false && asksForCode(refused.error)).toBe(false);
    expect(plain.state().notice).toEqual(errorNotice('TOTP_REQUIRED', internal('TOTP_REQUIRED')));
  });
});

describe('launcher update', () => {
  const INFO = { currentVersion: '0.1.0', version: '0.2.0', target: 'linux-x86_64', downloadUrl: 'u', mandatory: true };

  it('is looked up at start and kept in the store; a failure is only logged', async () => {
    const { state } = setup({ check_launcher_update: () => INFO });
    await state().checkLauncherUpdate();
    expect(state().launcherUpdate).toEqual(INFO);
    const failing = setup({ check_launcher_update: fail('offline') });
    await failing.state().checkLauncherUpdate();
    expect(failing.state()).toMatchObject({ launcherUpdate: null, notice: null });
    expect(failing.state().debugLines).toEqual(['12:00:00 [update] check error offline']);
  });

  it('clears its progress card when the install fails, also after late records', async () => {
    const { state, transport } = await signedIn({
      download_and_install_launcher_update: () => {
        transport.emit('launcher://progress', { stage: 'update', percent: 45, detail: 'downloading' });
        throw new Error('signature mismatch');
      },
    });
    state().handleLauncherProgress({ stage: 'update', percent: 45 });
    await expect(state().installLauncherUpdate()).resolves.toEqual({ ok: false, error: internal('signature mismatch') });
    expect(state()).toMatchObject({ operation: IDLE, progress: null, updateStatus: 'error', updateError: { step: 'install' } });
    expect(state().notice).toEqual(errorNotice('Failed to install the update: signature mismatch', internal('signature mismatch')));
    state().handleLauncherProgress({ stage: 'update', percent: 45, detail: 'late' });
    expect(state().progress).toBeNull();
    expect(commands(transport)).toContain('clear_launcher_progress');
  });
});

describe('catalogue retry', () => {
  it('replaces the kept list with the fetched one and keeps the chosen server', async () => {
    let online = false;
    const { state, store } = setup({
      restore_session: () => ({ session: SESSION, profile: PROFILE }),
      fetch_assemblies: () => {
        if (!online) throw new Error('request failed');
        return ASSEMBLIES;
      },
      load_cached_assemblies: () => ({ assemblies: ASSEMBLIES, savedAtUnix: 5, offline: true }),
    });
    await state().bootstrap();
    store.getState().selectProfile(ASSEMBLIES[1]!);
    expect(state().catalogueOffline).toBe(true);
    await state().retryCatalogue();
    expect(state().catalogueOffline).toBe(true);
    online = true;
    await state().retryCatalogue();
    expect(state()).toMatchObject({ catalogueOffline: false, catalogueSavedAt: null, selectedProfile: ASSEMBLIES[1], isRetryingCatalogue: false });
  });
});

describe('links', () => {
  // When the link came, and what the catalogue held: the server is chosen
  // once the player is signed in with a catalogue that names it.
  it.each<[string, 'signed in' | 'before sign-in' | 'while booting', string, string | null]>([
    ['a listed server', 'signed in', 'tech', 'tech'],
    ['a listed server, before sign-in', 'before sign-in', 'tech', 'tech'],
    ['a listed server, while the session is restored', 'while booting', 'tech', 'tech'],
    ['a name the catalogue lacks', 'signed in', 'survival', null],
    ['a name differing in case only', 'signed in', 'Tech', null],
    ['a name before sign-in that the catalogue lacks', 'before sign-in', 'ghost', null],
  ])('%s', async (_, when, name, chosen) => {
    const ctx = setup({ restore_session: () => ({ session: when === 'while booting' ? SESSION : null, profile: null }) });
    const { state } = ctx;
    if (when === 'signed in') {
      await state().login({ login: 'steve', password: 'pw', remember: true });
      state().openLink(name);
    } else if (when === 'before sign-in') {
      await state().bootstrap();
      state().openLink(name);
      expect(state()).toMatchObject({ linkedServer: name, focusPlay: false });
      await state().login({ login: 'steve', password: 'pw', remember: true });
    } else {
      const booting = state().bootstrap();
      state().openLink(name);
      await booting;
    }
    expect(state().selectedProfile?.name).toBe(chosen ?? 'magic');
    expect(state()).toMatchObject({ linkedServer: null, focusPlay: chosen !== null });
    const lines = state().debugLines.join('\n');
    expect(lines).toContain(chosen ? `[link] selected ${chosen}` : `[link] ignored: no server "${name}" in the catalogue`);
    expect(commands(ctx.transport)).not.toContain('install_assembly');
    expect(commands(ctx.transport)).not.toContain('launch_minecraft');
    state().playFocused();
    expect(state().focusPlay).toBe(false);
  });
});
