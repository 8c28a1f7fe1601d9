import { describe, expect, it, vi } from 'vitest';
import { createBridge, type Bridge } from '../src/bridge/bridge';
import type { LauncherSettings, ServerProfile } from '../src/bridge/records';
import { failure } from '../src/store/result';
import { fakeTransport } from './fakeTransport';

const profile: ServerProfile = { name: 'magic' };
const settings = { language: 'en' } as LauncherSettings;

describe('command functions', () => {
  it.each<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ['startWindowDrag', (b) => b.startWindowDrag(), 'start_window_drag', undefined],
    ['minimizeWindow', (b) => b.minimizeWindow(), 'minimize_window', undefined],
    ['closeWindow', (b) => b.closeWindow(), 'close_window', undefined],
    ['getAppVersion', (b) => b.getAppVersion(), 'get_app_version', undefined],
    ['checkLauncherUpdate', (b) => b.checkLauncherUpdate(), 'check_launcher_update', undefined],
    ['installLauncherUpdate', (b) => b.installLauncherUpdate(), 'download_and_install_launcher_update', undefined],
    ['login', (b) => b.login({ login: 'a', password: 'b', remember: true }), 'login', { payload: { login: 'a', password: 'b', remember: true } }],
    ['register', (b) => b.register({ login: 'a', email: 'e', password: 'p', confirmPassword: 'q' }), 'register', { payload: { login: 'a', email: 'e', password: 'p', confirmPassword: 'q' } }],
    ['restoreSession', (b) => b.restoreSession(), 'restore_session', undefined],
    ['logout', (b) => b.logout(), 'logout', undefined],
    ['getNews', (b) => b.getNews(), 'fetch_news', undefined],
    ['getAssemblies', (b) => b.getAssemblies(), 'fetch_assemblies', undefined],
    ['getOptionalMods', (b) => b.getOptionalMods(profile), 'get_optional_mods', { profile }],
    ['saveOptionalMods', (b) => b.saveOptionalMods(profile, []), 'save_optional_mods', { profile, selected: [] }],
    ['getSettings', (b) => b.getSettings(), 'load_settings', undefined],
    ['getSystemMemoryMb', (b) => b.getSystemMemoryMb(), 'get_system_memory_mb', undefined],
    ['pickGameDirectory', (b) => b.pickGameDirectory(null), 'pick_game_directory', { current: null }],
    ['saveSettings', (b) => b.saveSettings(settings), 'save_settings', { settings }],
    ['openDebugTerminal', (b) => b.openDebugTerminal(), 'open_debug_terminal', undefined],
    ['closeDebugTerminal', (b) => b.closeDebugTerminal(), 'close_debug_terminal', undefined],
    ['getLauncherProgress', (b) => b.getLauncherProgress(), 'get_launcher_progress', undefined],
    ['clearLauncherProgress', (b) => b.clearLauncherProgress(), 'clear_launcher_progress', undefined],
    ['clearDiscordActivity', (b) => b.clearDiscordActivity(), 'clear_discord_activity', undefined],
    ['updateDiscordActivity', (b) => b.updateDiscordActivity({ details: 'd' }), 'update_discord_activity', { payload: { details: 'd' } }],
    ['launchMinecraft', (b) => b.launchMinecraft({ profile, session: { accessToken: 't', expiresAtUnix: 1 }, login: '', password: '', settings }), 'launch_minecraft', { request: { profile, session: { accessToken: 't', expiresAtUnix: 1 }, login: '', password: '', settings } }],
    ['installAssembly', (b) => b.installAssembly(profile, '/games'), 'install_assembly', { profile, gameDirectory: '/games' }],
    ['resetAssemblyFiles', (b) => b.resetAssemblyFiles(profile, '/games', false), 'reset_assembly_files', { profile, gameDirectory: '/games', deletePlayerData: false }],
    ['resetAssemblyFiles', (b) => b.resetAssemblyFiles(profile, '/games', true), 'reset_assembly_files', { profile, gameDirectory: '/games', deletePlayerData: true }],
    ['verifyAssemblyFiles', (b) => b.verifyAssemblyFiles(profile, '/games'), 'install_assembly', { profile, gameDirectory: '/games', verify: 'full' }],
    ['collectDiagnostics', (b) => b.collectDiagnostics(), 'collect_diagnostics', undefined],
    ['cancelLaunch', (b) => b.cancelLaunch(), 'cancel_launch', undefined],
    ['loadCachedAssemblies', (b) => b.loadCachedAssemblies(), 'load_cached_assemblies', undefined],
  ])('%s calls %s', async (_, run, command, args) => {
    const transport = fakeTransport();
    await run(createBridge(transport));
    expect(transport.log).toEqual([{ command, args }]);
  });

  it('rejects with one CommandError, whatever the transport rejected with', async () => {
    const transport = fakeTransport({
      login: () => {
        throw Object.assign(new Error('TOTP_REQUIRED'), { kind: 'auth.totp_required' });
      },
    });
    await expect(createBridge(transport).login({ login: 'a', password: 'b', remember: true })).rejects.toEqual({
      kind: 'auth.totp_required',
      text: 'TOTP_REQUIRED',
    });
    for (const [rejection, error] of [
      ['plain text', { kind: 'internal', text: 'plain text' }],
      [new Error('no kind'), { kind: 'internal', text: 'no kind' }],
      [Object.assign(new Error('odd'), { kind: 'network.sideways' }), { kind: 'internal', text: 'odd' }],
      [{ message: 'disk is full', kind: 'disk.full' }, { kind: 'disk.full', text: 'disk is full' }],
      [undefined, { kind: 'internal', text: '' }],
    ] as const) {
      transport.invoke = vi.fn(() => Promise.reject(rejection));
      await expect(createBridge(transport).logout()).rejects.toEqual(error);
    }
  });

  // The text of a rejection, moved here with the reading of rejections into one shape.
  it.each([
    ['an Error with a message', new Error('disk full'), 'disk full'],
    ['an Error without a message', new Error(''), 'fallback'],
    ['a plain string', 'TOTP_REQUIRED', 'TOTP_REQUIRED'],
    ['a blank string', '   ', 'fallback'],
    ['an object with message', { message: 'bad gateway' }, 'bad gateway'],
    ['an object with error', { error: 'invalid login' }, 'invalid login'],
    ['an object with blank message and an error', { message: ' ', error: 'from error' }, 'from error'],
    ['an object with neither', { code: 5 }, 'fallback'],
    ['null', null, 'fallback'],
    ['a number', 42, 'fallback'],
  ])('reads the text of %s', (_, reason, expected) => {
    expect(failure(reason, 'fallback')).toEqual({ kind: 'internal', text: expected });
  });

  it('turns missing optional answers into empty values', async () => {
    const bridge = createBridge(fakeTransport());
    await expect(bridge.restoreSession()).resolves.toEqual({ session: null, profile: null });
    await expect(bridge.getNews()).resolves.toEqual([]);
    await expect(bridge.getOptionalMods(profile)).resolves.toEqual({ mods: [], selected: [] });
    await expect(bridge.getLauncherProgress()).resolves.toBeNull();
    await expect(bridge.loadCachedAssemblies()).resolves.toBeNull();
  });
});

describe('shell functions', () => {
  it('open the debug console and report a bare failure with the standard text', async () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    await bridge.ensureDebugConsoleWindow();
    expect(transport.showDebugConsole).toHaveBeenCalledTimes(1);
    transport.showDebugConsole = vi.fn(() => Promise.reject(new Error('')));
    await expect(bridge.ensureDebugConsoleWindow()).rejects.toEqual({ kind: 'internal', text: 'Failed to create debug console window' });
    transport.showDebugConsole = vi.fn(() => Promise.reject(new Error('no display')));
    await expect(bridge.ensureDebugConsoleWindow()).rejects.toEqual({ kind: 'internal', text: 'no display' });
  });

  it('sync the console window and pass URLs and the label through', () => {
    const transport = fakeTransport({}, 'debug-console');
    const bridge = createBridge(transport);
    const payload = { lines: ['a'], language: 'en', selectedProfileName: null, isLaunching: false, gameRunning: true };
    bridge.syncDebugConsole(payload);
    bridge.openExternal('https://vellora.example/help');
    expect(transport.emitTo).toHaveBeenCalledWith('debug-console', 'debug-console://sync', payload);
    expect(transport.openUrl).toHaveBeenCalledWith('https://vellora.example/help');
    expect(bridge.getCurrentWindowLabel()).toBe('debug-console');
  });

  it.each([
    ['a page-drawn frame by default', undefined, false],
    ['a page-drawn frame', 'custom' as const, false],
    ["the system's frame", 'native' as const, true],
  ])('tell the title bar about %s', (_name, frame, native) => {
    expect(createBridge(fakeTransport({}, 'main', frame)).hasNativeFrame()).toBe(native);
  });
});

describe('event subscriptions', () => {
  it('hear progress under both names and stop on unsubscribe', () => {
    const transport = fakeTransport();
    const seen: unknown[] = [];
    const off = createBridge(transport).onLauncherProgress((p) => seen.push(p));
    transport.emit('launcher://progress', { stage: 'install', percent: 10 });
    transport.emit('launcher-progress', { stage: 'install', percent: 20 });
    transport.emit('launcher://progress', 'not a record');
    off();
    transport.emit('launcher://progress', { stage: 'install', percent: 30 });
    expect(seen).toEqual([
      { stage: 'install', percent: 10 },
      { stage: 'install', percent: 20 },
    ]);
    expect(transport.listenerCount('launcher://progress') + transport.listenerCount('launcher-progress')).toBe(0);
  });

  it('normalise log lines, game state and console syncs', () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    const lines: string[] = [];
    const states: boolean[] = [];
    const syncs: unknown[] = [];
    bridge.onLauncherLog((l) => lines.push(l));
    bridge.onMinecraftRuntimeState((s) => states.push(s));
    bridge.onDebugConsoleSync((p) => syncs.push(p));
    transport.emit('launcher://log', '[discord] ready');
    transport.emit('minecraft://state', true);
    transport.emit('minecraft://state', 'yes');
    transport.emit('debug-console://sync', { lines: ['x'], isLaunching: true });
    transport.emit('debug-console://sync', { lines: [], gameRunning: 'yes' });
    transport.emit('debug-console://sync', { lines: [], gameRunning: true });
    expect(lines).toEqual(['[discord] ready']);
    expect(states).toEqual([true, false]);
    expect(syncs).toEqual([
      { lines: ['x'], language: 'ru', selectedProfileName: null, isLaunching: true, gameRunning: false },
      { lines: [], language: 'ru', selectedProfileName: null, isLaunching: false, gameRunning: false },
      { lines: [], language: 'ru', selectedProfileName: null, isLaunching: false, gameRunning: true },
    ]);
  });

  it("pass on a link's server name and nothing else", () => {
    const transport = fakeTransport();
    const bridge = createBridge(transport);
    const servers: string[] = [];
    const off = bridge.onPlayLink((name) => servers.push(name));
    for (const payload of [{ server: 'Vellora Magic' }, { server: 5 }, 'magic', null, {}, { server: '' }]) {
      transport.emit('launcher://play-link', payload);
    }
    expect(servers).toEqual(['Vellora Magic', '']);
    off();
    expect(transport.listenerCount('launcher://play-link')).toBe(0);
  });
});
