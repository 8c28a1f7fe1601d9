import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from '../src/bridge/bridge';
import type { AuthSession, LauncherSettings, ServerProfile, UserProfile } from '../src/bridge/records';
import { createLauncherStore } from '../src/store/launcher';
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

const fail = (text: string) => () => {
  throw new Error(text);
};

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

  it.each([
    ['a failing call', fail('news down'), 'news down'],
    ['a failure without text', fail(''), 'Failed to boot launcher'],
  ])('keeps the sign-in screen after %s', async (_, newsHandler, error) => {
    const { state } = setup({ restore_session: () => ({ session: SESSION, profile: PROFILE }), fetch_news: newsHandler });
    await state().bootstrap();
    expect(state()).toMatchObject({ isBooting: false, error, session: null, settings: null, assemblies: [] });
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

  it.each([
    ['TOTP_REQUIRED', null],
    ['Login failed', null],
    ['Введите код', { type: 'error', message: 'Введите код' }],
    ['Invalid password', { type: 'error', message: 'Invalid password' }],
  ])('rejects with %j and shows notice %j', async (text, notice) => {
    const { state } = setup({ login: fail(text) });
    await expect(state().login({ login: 'steve', password: 'pw', remember: true })).rejects.toBe(text);
    expect(state()).toMatchObject({ isAuthLoading: false, error: text, notice, session: null });
    expect(state().debugLines).toEqual([`12:00:00 [auth] login error ${text}`]);
  });

  it('fails as a whole when loading the catalogue after sign-in fails', async () => {
    const { state } = setup({ fetch_assemblies: fail('catalogue down') });
    await expect(state().login({ login: 'steve', password: 'pw', remember: true })).rejects.toBe('catalogue down');
    expect(state().session).toBeNull();
    expect(state().error).toBe('catalogue down');
  });

  it('uses the localised fallback for an empty error', async () => {
    const { state, store } = setup({ login: fail('') });
    store.setState({ settings: { ...SETTINGS, language: 'uk' } });
    await expect(state().login({ login: 'a', password: 'b', remember: true })).rejects.toBe('Помилка входу');
  });

  it('keeps an error notice up for 3200 ms', async () => {
    const { state } = setup({ login: fail('Invalid password') });
    await state().login({ login: 'a', password: 'b', remember: true }).catch(() => undefined);
    vi.advanceTimersByTime(3199);
    expect(state().notice?.type).toBe('error');
    vi.advanceTimersByTime(1);
    expect(state().notice).toBeNull();
  });
});

describe('register', () => {
  const payload = { login: 'alex', email: 'a@x', password: 'one', confirmPassword: 'two' };

  it('sends the form unchanged and reports success', async () => {
    const { state, transport } = setup();
    await state().register(payload);
    expect(transport.log).toEqual([{ command: 'register', args: { payload } }]);
    expect(state()).toMatchObject({ isAuthLoading: false, error: null, notice: { type: 'success' }, session: null });
    expect(state().debugLines).toEqual(['12:00:00 [auth] register ok alex']);
  });

  it('never rejects and shows the service answer', async () => {
    const { state } = setup({ register: fail('Passwords do not match') });
    await expect(state().register(payload)).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      isAuthLoading: false,
      error: 'Passwords do not match',
      notice: { type: 'error', message: 'Passwords do not match' },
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

  it('changes nothing when the command fails', async () => {
    const { state } = await signedIn({ logout: fail('offline') });
    await expect(state().logout()).rejects.toBe('offline');
    expect(state().session).toEqual(SESSION);
  });
});

describe('saveSettings', () => {
  it('stores the new settings after the core saved them', async () => {
    const { state, transport } = await signedIn();
    const next = { ...SETTINGS, language: 'uk', gameDirectory: 'D:/games' };
    await state().saveSettings(next);
    expect(transport.log).toEqual([{ command: 'save_settings', args: { settings: next } }]);
    expect(state().settings).toEqual(next);
    expect(state().debugLines).toEqual(['12:00:00 [settings] saved lang=uk dir=D:/games']);
  });

  it('keeps the previous settings silently on failure', async () => {
    const { state } = await signedIn({ save_settings: fail('read-only') });
    await state().saveSettings({ ...SETTINGS, language: 'uk' });
    expect(state().settings).toEqual(SETTINGS);
    expect(state().notice).toBeNull();
    expect(state().debugLines).toEqual([]);
  });
});

describe('resetAssembly', () => {
  it('reports success', async () => {
    const { state, transport } = await signedIn();
    await state().resetAssembly(ASSEMBLIES[1]!, '/g');
    expect(transport.log).toEqual([{ command: 'reset_assembly_files', args: { profile: ASSEMBLIES[1], gameDirectory: '/g' } }]);
    expect(state().notice).toEqual({ type: 'success', message: 'Build reset completed' });
    expect(state().debugLines).toEqual(['12:00:00 [reset] ok profile=tech']);
  });

  it.each([
    ['access denied', 'access denied'],
    ['', 'Reset failed'],
  ])('rejects with the text for error %j', async (error, text) => {
    const { state } = await signedIn({ reset_assembly_files: fail(error) });
    await expect(state().resetAssembly(ASSEMBLIES[0]!, '/g')).rejects.toBe(text);
    expect(state().notice).toEqual({ type: 'error', message: text });
    expect(state().debugLines).toEqual([`12:00:00 [reset] error ${text}`]);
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
    expect(state().isLaunching).toBe(false);
  });

  it('installs, then launches with the last credentials, then clears the card', async () => {
    const { state, transport } = await signedIn();
    const launching = state().launchSelectedProfile();
    expect(state()).toMatchObject({
      isLaunching: true,
      progress: { stage: 'auth', percent: 0, detail: 'Preparing Minecraft launch' },
    });
    await launching;
    expect(commands(transport)).toEqual(['clear_launcher_progress', 'install_assembly', 'launch_minecraft']);
    expect(transport.log[1]!.args).toEqual({ profile: ASSEMBLIES[0], gameDirectory: SETTINGS.gameDirectory });
    expect(transport.log[2]!.args).toEqual({
      request: { profile: ASSEMBLIES[0], session: SESSION, login: 'steve', password: 'pw', settings: SETTINGS },
    });
    expect(state()).toMatchObject({
      isLaunching: false,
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

  it.each([
    ['install', { install_assembly: fail('hash mismatch for mods/a.jar') }, 'hash mismatch for mods/a.jar', false],
    ['launch', { launch_minecraft: fail('java not found') }, 'java not found', true],
    ['launch without text', { launch_minecraft: fail('') }, 'Failed to launch Minecraft', true],
  ])('reports a failed %s', async (_, handlers, text, launched) => {
    const { state, transport } = await signedIn(handlers);
    await state().launchSelectedProfile();
    expect(state()).toMatchObject({ isLaunching: false, progress: null, notice: { type: 'error', message: text } });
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
    const { state } = setup();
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

  it('keeps the newest 80 lines', () => {
    const { state } = setup();
    for (let i = 1; i <= 81; i++) state().appendDebugLine(`line ${i}`);
    expect(state().debugLines).toHaveLength(80);
    expect(state().debugLines[0]).toBe('12:00:00 line 2');
  });
});
