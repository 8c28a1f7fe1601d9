// Typed functions over the transport: one per core command, plus the few
// shell facilities the UI needs. Nothing else in the UI names a command or
// an event. Every failed call rejects with a CommandError, whatever the
// transport wrapped the core's answer in.

import type {
  AuthPayload,
  AuthResult,
  CachedCatalogue,
  DebugConsoleSync,
  DiscordActivityPayload,
  DownloadProgress,
  LaunchRequest,
  LauncherSettings,
  LauncherUpdateInfo,
  NewsItem,
  OptionalModResponse,
  RegisterPayload,
  RestoredSession,
  ServerProfile,
} from './records';
import { commandError } from './commandError';
import type { Unlisten, VelloraTransport } from './transport';

export const EVENT_PROGRESS = 'launcher://progress';
export const EVENT_PROGRESS_ALIAS = 'launcher-progress';
export const EVENT_LOG = 'launcher://log';
export const EVENT_MINECRAFT_STATE = 'minecraft://state';
export const EVENT_DEBUG_SYNC = 'debug-console://sync';
export const EVENT_PLAY_LINK = 'launcher://play-link';
export const DEBUG_CONSOLE_LABEL = 'debug-console';

export interface Bridge {
  startWindowDrag(): Promise<void>;
  minimizeWindow(): Promise<void>;
  closeWindow(): Promise<void>;
  getAppVersion(): Promise<string>;
  checkLauncherUpdate(): Promise<LauncherUpdateInfo | null>;
  installLauncherUpdate(): Promise<void>;
  login(payload: AuthPayload): Promise<AuthResult>;
  register(payload: RegisterPayload): Promise<void>;
  restoreSession(): Promise<RestoredSession>;
  logout(): Promise<void>;
  getNews(): Promise<NewsItem[]>;
  getAssemblies(): Promise<ServerProfile[]>;
  loadCachedAssemblies(): Promise<CachedCatalogue | null>;
  getOptionalMods(profile: ServerProfile): Promise<OptionalModResponse>;
  saveOptionalMods(profile: ServerProfile, selected: string[]): Promise<void>;
  getSettings(): Promise<LauncherSettings>;
  getSystemMemoryMb(): Promise<number>;
  pickGameDirectory(current: string | null): Promise<string | null>;
  saveSettings(settings: LauncherSettings): Promise<void>;
  openDebugTerminal(): Promise<void>;
  closeDebugTerminal(): Promise<void>;
  getLauncherProgress(): Promise<DownloadProgress | null>;
  clearLauncherProgress(): Promise<void>;
  updateDiscordActivity(payload: DiscordActivityPayload): Promise<void>;
  clearDiscordActivity(): Promise<void>;
  launchMinecraft(request: LaunchRequest): Promise<void>;
  installAssembly(profile: ServerProfile, gameDirectory: string): Promise<DownloadProgress>;
  /** The player's worlds, screenshots, options and server list stay unless `deletePlayerData`. */
  resetAssemblyFiles(profile: ServerProfile, gameDirectory: string, deletePlayerData: boolean): Promise<void>;
  /** The install with `"verify": "full"`: every file read and hashed, damaged ones fetched again. */
  verifyAssemblyFiles(profile: ServerProfile, gameDirectory: string): Promise<DownloadProgress>;
  /** Runs the doctor and writes the diagnostic bundle; resolves with its path. */
  collectDiagnostics(): Promise<string>;
  cancelLaunch(): Promise<void>;

  openExternal(url: string): void;
  getCurrentWindowLabel(): string;
  /** True when the system draws the window's frame and its buttons. */
  hasNativeFrame(): boolean;
  ensureDebugConsoleWindow(): Promise<void>;
  syncDebugConsole(payload: DebugConsoleSync): void;
  onLauncherProgress(handler: (progress: DownloadProgress) => void): Unlisten;
  onLauncherLog(handler: (line: string) => void): Unlisten;
  onMinecraftRuntimeState(handler: (running: boolean) => void): Unlisten;
  onDebugConsoleSync(handler: (payload: DebugConsoleSync) => void): Unlisten;
  /** A vellora://play link opened the launcher: the server name it gave. */
  onPlayLink(handler: (server: string) => void): Unlisten;
}

function isProgress(value: unknown): value is DownloadProgress {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as DownloadProgress).stage === 'string' &&
    typeof (value as DownloadProgress).percent === 'number'
  );
}

export function createBridge(transport: VelloraTransport): Bridge {
  const call = <T>(command: string, args?: Record<string, unknown>): Promise<T> =>
    transport.invoke(command, args).then(
      (value) => value as T,
      (reason: unknown) => Promise.reject(commandError(reason)),
    );
  const nothing = (command: string, args?: Record<string, unknown>): Promise<void> =>
    call<unknown>(command, args).then(() => undefined);

  return {
    startWindowDrag: () => nothing('start_window_drag'),
    minimizeWindow: () => nothing('minimize_window'),
    closeWindow: () => nothing('close_window'),
    getAppVersion: () => call<string>('get_app_version'),
    checkLauncherUpdate: () => call<LauncherUpdateInfo | null>('check_launcher_update').then((v) => v ?? null),
    installLauncherUpdate: () => nothing('download_and_install_launcher_update'),
    login: (payload) => call<AuthResult>('login', { payload }),
    register: (payload) => nothing('register', { payload }),
    restoreSession: () =>
      call<RestoredSession | null>('restore_session').then((v) => ({
        session: v?.session ?? null,
        profile: v?.profile ?? null,
      })),
    logout: () => nothing('logout'),
    getNews: () => call<NewsItem[] | null>('fetch_news').then((v) => v ?? []),
    getAssemblies: () => call<ServerProfile[] | null>('fetch_assemblies').then((v) => v ?? []),
    loadCachedAssemblies: () =>
      call<CachedCatalogue | null>('load_cached_assemblies').then((v) =>
        v && Array.isArray(v.assemblies) ? { assemblies: v.assemblies, savedAtUnix: Number(v.savedAtUnix) || 0, offline: true } : null,
      ),
    getOptionalMods: (profile) =>
      call<OptionalModResponse | null>('get_optional_mods', { profile }).then((v) => ({
        mods: v?.mods ?? [],
        selected: v?.selected ?? [],
      })),
    saveOptionalMods: (profile, selected) => nothing('save_optional_mods', { profile, selected }),
    getSettings: () => call<LauncherSettings>('load_settings'),
    getSystemMemoryMb: () => call<number>('get_system_memory_mb'),
    pickGameDirectory: (current) =>
      call<string | null>('pick_game_directory', { current }).then((v) => v ?? null),
    saveSettings: (settings) => nothing('save_settings', { settings }),
    openDebugTerminal: () => nothing('open_debug_terminal'),
    closeDebugTerminal: () => nothing('close_debug_terminal'),
    getLauncherProgress: () => call<DownloadProgress | null>('get_launcher_progress').then((v) => v ?? null),
    clearLauncherProgress: () => nothing('clear_launcher_progress'),
    updateDiscordActivity: (payload) => nothing('update_discord_activity', { payload }),
    clearDiscordActivity: () => nothing('clear_discord_activity'),
    launchMinecraft: (request) => nothing('launch_minecraft', { request }),
    installAssembly: (profile, gameDirectory) =>
      call<DownloadProgress>('install_assembly', { profile, gameDirectory }),
    resetAssemblyFiles: (profile, gameDirectory, deletePlayerData) =>
      nothing('reset_assembly_files', { profile, gameDirectory, deletePlayerData }),
    verifyAssemblyFiles: (profile, gameDirectory) =>
      call<DownloadProgress>('install_assembly', { profile, gameDirectory, verify: 'full' }),
    collectDiagnostics: () => call<string>('collect_diagnostics'),
    cancelLaunch: () => nothing('cancel_launch'),

    openExternal: (url) => transport.openUrl(url),
    getCurrentWindowLabel: () => transport.label,
    hasNativeFrame: () => transport.frame === 'native',
    ensureDebugConsoleWindow: () =>
      transport.showDebugConsole().catch((reason: unknown) => {
        const error = commandError(reason);
        return Promise.reject(error.text.trim() ? error : { ...error, text: 'Failed to create debug console window' });
      }),
    syncDebugConsole: (payload) => transport.emitTo(DEBUG_CONSOLE_LABEL, EVENT_DEBUG_SYNC, payload),
    onLauncherProgress: (handler) => {
      const relay = (payload: unknown) => {
        if (isProgress(payload)) handler(payload);
      };
      const offs = [transport.listen(EVENT_PROGRESS, relay), transport.listen(EVENT_PROGRESS_ALIAS, relay)];
      return () => offs.forEach((off) => off());
    },
    onLauncherLog: (handler) =>
      transport.listen(EVENT_LOG, (payload) => handler(typeof payload === 'string' ? payload : String(payload))),
    onMinecraftRuntimeState: (handler) =>
      transport.listen(EVENT_MINECRAFT_STATE, (payload) => handler(payload === true)),
    onDebugConsoleSync: (handler) =>
      transport.listen(EVENT_DEBUG_SYNC, (payload) => {
        const p = (payload ?? {}) as Partial<DebugConsoleSync>;
        handler({
          lines: Array.isArray(p.lines) ? p.lines.map(String) : [],
          language: typeof p.language === 'string' ? p.language : 'ru',
          selectedProfileName: typeof p.selectedProfileName === 'string' ? p.selectedProfileName : null,
          isLaunching: p.isLaunching === true,
          gameRunning: p.gameRunning === true,
        });
      }),
    onPlayLink: (handler) =>
      transport.listen(EVENT_PLAY_LINK, (payload) => {
        const server = (payload as { server?: unknown } | null)?.server;
        if (typeof server === 'string') handler(server);
      }),
  };
}
