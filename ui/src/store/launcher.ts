// The launcher store: the UI's single state container and the actions that
// the screens share. It knows the core only through the typed bridge; every
// command runs in one of its actions, and every such action answers with a
// Result. Screens read this store and call its actions, never the bridge.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Bridge } from '../bridge/bridge';
import type {
  AuthPayload,
  AuthSession,
  DebugConsoleSync,
  DiscordActivityPayload,
  DownloadProgress,
  LauncherSettings,
  LauncherUpdateInfo,
  NewsItem,
  OptionalModResponse,
  RegisterPayload,
  ServerProfile,
  UserProfile,
} from '../bridge/records';
import type { CommandError } from '../bridge/commandError';
import { lookup, type StringKey } from '../i18n';
import { errorDetails, isCancelled, isSecondFactor, presentError, presentFailure } from '../lib/errors';
import { appendBounded, debugLine } from '../lib/format';
import { advanceBar } from '../lib/progress';
import { ended, IDLE, isBusy, isCancellable, isGameRunning, started, type Operation } from './operation';
import { done, failed, failure, ok, type Result } from './result';

export type NoticeType = 'success' | 'error' | 'info';
export interface Notice {
  type: NoticeType;
  message: string;
  /** For a failed command: what the player read, the error's kind and the core's own text, for "Copy details". */
  details?: string;
}

export const NOTICE_SUCCESS_MS = 2500;
export const LAUNCHED_PROGRESS_CLEAR_MS = 2600;

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'error';

export interface LauncherState {
  session: AuthSession | null;
  profile: UserProfile | null;
  lastCredentials: { login: string; password: string } | null;
  news: NewsItem[];
  assemblies: ServerProfile[];
  selectedProfile: ServerProfile | null;
  settings: LauncherSettings | null;
  progress: DownloadProgress | null;
  /** How far the running operation's bar stands, 0 to 100; it only moves forward within one operation. */
  progressBar: number;
  debugLines: string[];
  isBooting: boolean;
  isAuthLoading: boolean;
  /** Why the last sign-in, registration or boot failed. */
  error: CommandError | null;
  notice: Notice | null;
  /** Boot could not restore the session or read the settings: the sign-in screen offers a retry. */
  bootFailed: boolean;
  /** The catalogue could not be fetched: `assemblies` is the kept list (or empty). */
  catalogueOffline: boolean;
  /** When the kept list was saved (Unix seconds), while offline. */
  catalogueSavedAt: number | null;
  isRetryingCatalogue: boolean;
  /** The news could not be fetched: the news card is hidden. */
  newsUnavailable: boolean;
  /** What the launcher is doing: its own task and whether the game runs. */
  operation: Operation;
  /** The launcher update the last check found, if any. */
  launcherUpdate: LauncherUpdateInfo | null;
  /** How the last update check went ("installing" is the operation's). */
  updateStatus: UpdateStatus;
  /** Why the last update check or install failed. */
  updateError: { step: 'check' | 'install'; error: CommandError } | null;
  /** The system draws the window's frame and its buttons. */
  nativeFrame: boolean;
  /** The server a link asked for, waiting for the signed-in catalogue. */
  linkedServer: string | null;
  /** A link selected a server: the Play button takes the focus (once). */
  focusPlay: boolean;
}

export interface LauncherActions {
  bootstrap(): Promise<Result>;
  login(payload: AuthPayload): Promise<Result>;
  register(payload: RegisterPayload): Promise<Result>;
  logout(): Promise<Result>;
  /** A failure keeps the previous settings and shows a notice. */
  saveSettings(settings: LauncherSettings): Promise<Result>;
  /** Removes the server's files; the player's worlds, screenshots, options and server list too only when `deletePlayerData`. */
  resetAssembly(profile: ServerProfile, gameDirectory: string, deletePlayerData?: boolean): Promise<Result>;
  /** Reads and checks every file, fetching damaged ones again. */
  verifyAssembly(profile: ServerProfile, gameDirectory: string): Promise<Result>;
  launchSelectedProfile(): Promise<Result>;
  cancelLaunch(): Promise<Result>;
  selectProfile(entry: ServerProfile): void;
  /**
   * A link asked for the server of this name: selected as soon as the
   * catalogue is there and the player signed in, if the catalogue has it;
   * else the link is dropped with a log line. Never starts the game.
   */
  openLink(server: string): void;
  /** The Play button has taken the focus a link asked for. */
  playFocused(): void;
  retryCatalogue(): Promise<Result>;
  handleLauncherProgress(progress: DownloadProgress): void;
  clearProgress(): void;
  /** The player closed the notice. */
  dismissNotice(): void;
  setGameRunning(running: boolean): void;
  checkLauncherUpdate(): Promise<Result<LauncherUpdateInfo | null>>;
  installLauncherUpdate(): Promise<Result>;
  loadOptionalMods(profile: ServerProfile): Promise<Result<OptionalModResponse>>;
  saveOptionalMods(profile: ServerProfile, selected: string[]): Promise<Result>;
  collectDiagnostics(): Promise<Result<string>>;
  pickGameDirectory(current: string | null): Promise<Result<string | null>>;
  systemMemoryMb(): Promise<Result<number>>;
  appVersion(): Promise<Result<string>>;
  /** The launch's progress as the core last recorded it (polled while a launch runs). */
  pollProgress(): Promise<Result<DownloadProgress | null>>;
  showDebugTerminal(shown: boolean): Promise<Result>;
  syncDebugConsole(payload: DebugConsoleSync): void;
  updatePresence(activity: DiscordActivityPayload): Promise<Result>;
  windowCommand(command: 'drag' | 'minimize' | 'close'): Promise<Result>;
  openExternal(url: string): void;
  appendDebugLine(text: string): void;
}

export type LauncherStore = LauncherState & LauncherActions;

export interface StoreEnvironment {
  now?: () => Date;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export const initialLauncherState: LauncherState = {
  session: null,
  profile: null,
  lastCredentials: null,
  news: [],
  assemblies: [],
  selectedProfile: null,
  settings: null,
  progress: null,
  progressBar: 0,
  debugLines: [],
  isBooting: true,
  isAuthLoading: false,
  error: null,
  notice: null,
  bootFailed: false,
  catalogueOffline: false,
  catalogueSavedAt: null,
  isRetryingCatalogue: false,
  newsUnavailable: false,
  operation: IDLE,
  launcherUpdate: null,
  updateStatus: 'idle',
  updateError: null,
  nativeFrame: false,
  linkedServer: null,
  focusPlay: false,
};

/** The answer of an action refused because another task of the launcher runs. */
const BUSY: CommandError = { kind: 'busy', text: 'another operation is running' };
/** The launch stopped by the launcher itself: a cancel arrived as the install finished. */
const CANCELLED: CommandError = { kind: 'cancelled', text: 'cancelled' };

const sameProgress = (a: DownloadProgress, b: DownloadProgress) =>
  a.stage === b.stage &&
  a.percent === b.percent &&
  (a.detail ?? null) === (b.detail ?? null) &&
  (a.speed ?? null) === (b.speed ?? null) &&
  (a.bytesDone ?? null) === (b.bytesDone ?? null) &&
  (a.bytesTotal ?? null) === (b.bytesTotal ?? null) &&
  (a.step ?? null) === (b.step ?? null) &&
  (a.bytesPerSecond ?? null) === (b.bytesPerSecond ?? null);

/** The entry of `list` with the name of `previous`, else the first one. */
function keepSelection(list: ServerProfile[], previous: ServerProfile | null): ServerProfile | null {
  return (previous && list.find((e) => e.name === previous.name)) || list[0] || null;
}

const ignore = () => undefined;

export function createLauncherStore(bridge: Bridge, env: StoreEnvironment = {}): StoreApi<LauncherStore> {
  const now = env.now ?? (() => new Date());
  const schedule = env.setTimeout ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const cancel = env.clearTimeout ?? ((h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>));

  return createStore<LauncherStore>()((set, get) => {
    // Notices and progress speak the language of the saved settings.
    const tr = (key: StringKey) => lookup(get().settings?.language, key);
    const log = (text: string) => set((s) => ({ debugLines: appendBounded(s.debugLines, debugLine(text, now())) }));
    const changeOperation = (change: (op: Operation) => Operation) => set((s) => ({ operation: change(s.operation) }));

    let noticeTimer: unknown = null;
    const notify = (type: NoticeType, message: string, error?: CommandError) => {
      if (noticeTimer !== null) cancel(noticeTimer);
      noticeTimer = null;
      set({ notice: error ? { type, message, details: errorDetails(message, error) } : { type, message } });
      // An error stays until the player dismisses it or a newer notice takes
      // its place: it may say what to do, and a player who looked away must
      // still find it. Other notices go by themselves.
      if (type === 'error') return;
      noticeTimer = schedule(() => {
        noticeTimer = null;
        set({ notice: null });
      }, NOTICE_SUCCESS_MS);
    };
    const dismissNotice = () => {
      if (noticeTimer !== null) cancel(noticeTimer);
      noticeTimer = null;
      set({ notice: null });
    };

    /**
     * Runs a command whose failure the caller shows itself: the result
     * carries the error, and the core's text goes to the debug lines.
     */
    const run = async <T>(command: () => Promise<T>, what: string, fallback: string): Promise<Result<T>> => {
      try {
        return ok(await command());
      } catch (reason) {
        const error = failure(reason, fallback);
        log(`${what} error ${error.text}`);
        return failed(error);
      }
    };
    /**
     * Runs a command of the shell or the page's upkeep: the player hears
     * nothing of a failure, the page's console may.
     */
    const quiet = async <T>(command: () => Promise<T>, name: string, warn = true): Promise<Result<T>> => {
      try {
        return ok(await command());
      } catch (reason) {
        if (warn) console.warn(`${name} failed`, reason);
        return failed(failure(reason, name));
      }
    };

    // News and the catalogue are the network's: an outage of either must not
    // keep a player from the main page. Failing news only hides the news; a
    // failing catalogue falls back to the list the core kept, marked offline.
    const loadNews = () =>
      bridge.getNews().then(
        (news) => ({ news, newsUnavailable: false }),
        (reason: unknown) => {
          log(`[app] news unavailable: ${failure(reason, 'no answer').text}`);
          return { news: [] as NewsItem[], newsUnavailable: true };
        },
      );
    const loadCatalogue = async () => {
      try {
        return { assemblies: await bridge.getAssemblies(), catalogueOffline: false, catalogueSavedAt: null };
      } catch (reason) {
        log(`[app] catalogue unavailable: ${failure(reason, 'no answer').text}`);
        const kept = await bridge.loadCachedAssemblies().catch(() => null);
        return { assemblies: kept?.assemblies ?? [], catalogueOffline: true, catalogueSavedAt: kept?.savedAtUnix ?? null };
      }
    };

    let launchedTimer: unknown = null;
    const dropLaunchedTimer = () => {
      if (launchedTimer !== null) cancel(launchedTimer);
      launchedTimer = null;
    };

    // A link waits for the main screen: a session and its catalogue. The
    // name is compared as it is; it never leaves the page.
    const applyLink = () => {
      const { linkedServer, session, isBooting, assemblies } = get();
      if (linkedServer === null || isBooting || !session) return;
      const entry = assemblies.find((e) => e.name === linkedServer);
      if (!entry) {
        set({ linkedServer: null });
        log(`[link] ignored: no server ${JSON.stringify(linkedServer)} in the catalogue`);
        return;
      }
      set({ selectedProfile: entry, linkedServer: null, focusPlay: true });
      log(`[link] selected ${entry.name}`);
    };

    const bootstrap = async (): Promise<Result> => {
      set({ isBooting: true, error: null, progress: null, bootFailed: false });
      await bridge.clearLauncherProgress().catch(ignore);
      try {
        const [restored, settings, news, catalogue] = await Promise.all([
          bridge.restoreSession(),
          bridge.getSettings(),
          loadNews(),
          loadCatalogue(),
        ]);
        set({
          session: restored.session ?? null,
          profile: restored.profile ?? null,
          lastCredentials: null,
          settings,
          ...news,
          ...catalogue,
          selectedProfile: catalogue.assemblies[0] ?? null,
          isBooting: false,
        });
        log('[app] launcher bootstrapped');
        applyLink();
        return done;
      } catch (reason) {
        const error = failure(reason, 'Failed to boot launcher');
        set({ isBooting: false, error, bootFailed: true });
        log(`[app] boot error ${error.text}`);
        return failed(error);
      }
    };

    return {
      ...initialLauncherState,
      nativeFrame: bridge.hasNativeFrame(),

      bootstrap,

      async login(payload) {
        set({ isAuthLoading: true, error: null, notice: null });
        try {
          const result = await bridge.login(payload);
          const [settings, news, catalogue] = await Promise.all([bridge.getSettings(), loadNews(), loadCatalogue()]);
          set({
            session: result.session,
            profile: result.profile,
            lastCredentials: { login: payload.login, password: payload.password },
            settings,
            ...news,
            ...catalogue,
            selectedProfile: catalogue.assemblies[0] ?? null,
            isBooting: false,
            isAuthLoading: false,
            bootFailed: false,
          });
          notify('success', tr('notice.loginSuccess'));
          log(`[auth] login ok ${payload.login}`);
          applyLink();
          return done;
        } catch (reason) {
          const error = failure(reason, tr('notice.loginError'));
          set({ isAuthLoading: false, error });
          // The code dialog answers a second-factor refusal.
          if (!isSecondFactor(error)) notify('error', presentError(error, tr, { serverWords: true }), error);
          log(`[auth] login error ${error.text}`);
          return failed(error);
        }
      },

      async register(payload) {
        set({ isAuthLoading: true, error: null, notice: null });
        try {
          await bridge.register(payload);
          set({ isAuthLoading: false });
          notify('success', tr('notice.registerSuccess'));
          log(`[auth] register ok ${payload.login}`);
          return done;
        } catch (reason) {
          const error = failure(reason, tr('notice.registerError'));
          set({ isAuthLoading: false, error });
          notify('error', presentError(error, tr, { serverWords: true }), error);
          log(`[auth] register error ${error.text}`);
          return failed(error);
        }
      },

      async logout() {
        if (isBusy(get())) return failed(BUSY);
        try {
          await bridge.logout();
        } catch (reason) {
          const error = failure(reason, tr('notice.logoutError'));
          log(`[auth] logout error ${error.text}`);
          notify('error', presentFailure('notice.logoutError', error, tr), error);
          return failed(error);
        }
        dropLaunchedTimer();
        await bridge.clearLauncherProgress().catch(ignore);
        if (noticeTimer !== null) cancel(noticeTimer);
        noticeTimer = null;
        set({ session: null, profile: null, lastCredentials: null, notice: null, error: null });
        log('[auth] logout');
        await bootstrap();
        return done;
      },

      async saveSettings(settings) {
        try {
          await bridge.saveSettings(settings);
        } catch (reason) {
          // The previous settings stay; the player hears why the change did not stick.
          const error = failure(reason, tr('settings.saveError'));
          log(`[settings] save error ${error.text}`);
          notify('error', presentFailure('settings.saveError', error, tr), error);
          return failed(error);
        }
        set({ settings });
        log(`[settings] saved lang=${settings.language} dir=${settings.gameDirectory}`);
        return done;
      },

      async resetAssembly(profile, gameDirectory, deletePlayerData = false) {
        // Files of a running install are not the player's to delete.
        if (isBusy(get())) return failed(BUSY);
        try {
          await bridge.resetAssemblyFiles(profile, gameDirectory, deletePlayerData);
        } catch (reason) {
          const error = failure(reason, 'Reset failed');
          notify('error', presentError(error, tr), error);
          log(`[reset] error ${error.text}`);
          return failed(error);
        }
        notify('success', tr('notice.resetSuccess'));
        log(`[reset] ok profile=${profile.name}${deletePlayerData ? ' with the player\'s worlds' : ''}`);
        return done;
      },

      async verifyAssembly(profile, gameDirectory) {
        // The verification is an install: one at a time, and none under a launch or an update.
        if (isBusy(get())) return failed(BUSY);
        set((s) => ({
          operation: started(s.operation, 'verifying'),
          progress: { stage: 'install', step: 'files', percent: 0, detail: tr('progress.verifyingFiles') },
          progressBar: 0,
        }));
        await bridge.clearLauncherProgress().catch(ignore);
        log(`[verify] start profile=${profile.name}`);
        try {
          await bridge.verifyAssemblyFiles(profile, gameDirectory);
        } catch (reason) {
          const error = failure(reason, tr('notice.verifyError'));
          await bridge.clearLauncherProgress().catch(ignore);
          set((s) => ({ operation: ended(s.operation), progress: null }));
          log(`[verify] error ${error.text}`);
          if (isCancelled(error)) notify('info', tr('notice.verifyCancelled'));
          else notify('error', presentFailure('notice.verifyError', error, tr), error);
          return failed(error);
        }
        await bridge.clearLauncherProgress().catch(ignore);
        set((s) => ({ operation: ended(s.operation), progress: null }));
        notify('success', tr('notice.verifySuccess'));
        log(`[verify] ok profile=${profile.name}`);
        return done;
      },

      async launchSelectedProfile() {
        const { selectedProfile, settings, session } = get();
        // One game and one operation at a time.
        if (isBusy(get()) || isGameRunning(get())) return failed(BUSY);
        if (!selectedProfile || !settings || !session) {
          notify('error', tr('notice.launchMissingSession'));
          return failed({ kind: 'internal', text: tr('notice.launchMissingSession') });
        }
        // A card left by the previous launch must not take this one's card with it.
        dropLaunchedTimer();
        set((s) => ({
          operation: started(s.operation, 'launching'),
          progress: { stage: 'install', step: 'manifest', percent: 0, detail: tr('progress.preparingMinecraft') },
          progressBar: 0,
          notice: null,
        }));
        if (settings.debugConsoleEnabled) {
          try {
            await bridge.ensureDebugConsoleWindow();
          } catch (reason) {
            log(`[debug] console open error ${failure(reason, 'Debug console failed to open').text}`);
          }
        }
        await bridge.clearLauncherProgress().catch(ignore);
        log(`[launch] start profile=${selectedProfile.name}`);
        try {
          const installed = await bridge.installAssembly(selectedProfile, settings.gameDirectory);
          // A cancel that arrived as the install finished stops before the launch.
          if (get().operation.cancelling) throw CANCELLED;
          set((s) => ({ progress: installed, progressBar: advanceBar(s.progressBar, s.operation.task, installed) }));
          log(`[launch] install complete ${installed.percent}%`);
          const { lastCredentials } = get();
          await bridge.launchMinecraft({
            profile: selectedProfile,
            session,
            login: lastCredentials?.login || session.login || '',
            password: lastCredentials?.password || '',
            settings,
          });
        } catch (reason) {
          const error = failure(reason, tr('notice.minecraftStartError'));
          await bridge.clearLauncherProgress().catch(ignore);
          log(`[launch] error ${error.text}`);
          set((s) => ({ operation: ended(s.operation), progress: null }));
          if (isCancelled(error)) notify('info', tr('error.cancelled'));
          else notify('error', presentError(error, tr), error);
          return failed(error);
        }
        const launched: DownloadProgress = {
          stage: 'launch',
          step: 'start',
          percent: 100,
          detail: tr('progress.minecraftLaunching'),
        };
        set((s) => ({ operation: ended(s.operation, true), progress: launched, progressBar: 100 }));
        notify('success', tr('notice.minecraftStarted'));
        log('[launch] minecraft process started');
        launchedTimer = schedule(() => {
          launchedTimer = null;
          void bridge
            .clearLauncherProgress()
            .catch(ignore)
            .then(() => {
              if (get().progress === launched) set({ progress: null });
            });
        }, LAUNCHED_PROGRESS_CLEAR_MS);
        return done;
      },

      async cancelLaunch() {
        if (!isCancellable(get()) || get().operation.cancelling) return done;
        changeOperation((op) => ({ ...op, cancelling: true }));
        log('[launch] cancel requested');
        return run(() => bridge.cancelLaunch(), '[launch] cancel', 'no answer');
      },

      async retryCatalogue() {
        if (get().isRetryingCatalogue) return done;
        set({ isRetryingCatalogue: true });
        const [news, catalogue] = await Promise.all([loadNews(), loadCatalogue()]);
        const previous = get().selectedProfile;
        set({
          ...catalogue,
          ...(news.newsUnavailable ? {} : news),
          selectedProfile: keepSelection(catalogue.assemblies, previous),
          isRetryingCatalogue: false,
        });
        log(`[app] catalogue retry ${catalogue.catalogueOffline ? 'still offline' : 'ok'}`);
        applyLink();
        return done;
      },

      setGameRunning(running) {
        changeOperation((op) => ({ ...op, gameRunning: running }));
      },

      async checkLauncherUpdate() {
        set({ updateStatus: 'checking', updateError: null });
        const result = await run(() => bridge.checkLauncherUpdate(), '[update] check', 'no answer');
        if (result.ok) {
          const info = result.value;
          set({ launcherUpdate: info, updateStatus: info ? 'available' : 'upToDate' });
          log(info ? `[update] available ${info.version} mandatory=${info.mandatory}` : '[update] up to date');
        } else {
          set({ launcherUpdate: null, updateStatus: 'error', updateError: { step: 'check', error: result.error } });
        }
        return result;
      },

      async installLauncherUpdate() {
        if (isBusy(get())) return failed(BUSY);
        set((s) => ({
          operation: started(s.operation, 'updating'),
          progress: { stage: 'update', step: 'update', percent: 0, detail: tr('progress.preparingLauncher') },
          progressBar: 0,
          updateError: null,
        }));
        log('[update] install start');
        try {
          // On success the core replaces the program and this page ends with it.
          await bridge.installLauncherUpdate();
        } catch (reason) {
          const error = failure(reason, 'Update install failed');
          await bridge.clearLauncherProgress().catch(ignore);
          set((s) => ({
            operation: ended(s.operation),
            progress: null,
            updateStatus: 'error',
            updateError: { step: 'install', error },
          }));
          log(`[update] install error ${error.text}`);
          notify('error', presentFailure('notice.updateError', error, tr), error);
          return failed(error);
        }
        set((s) => ({ operation: ended(s.operation), progress: null }));
        return done;
      },

      loadOptionalMods: (profile) => run(() => bridge.getOptionalMods(profile), '[mods] load', tr('main.mods.loadError')),
      saveOptionalMods: (profile, selected) =>
        run(() => bridge.saveOptionalMods(profile, selected), '[mods] save', tr('main.mods.saveError')),
      collectDiagnostics: () => run(() => bridge.collectDiagnostics(), '[diagnostics]', 'no answer'),
      pickGameDirectory: (current) => quiet(() => bridge.pickGameDirectory(current), 'pick_game_directory'),
      systemMemoryMb: () => quiet(() => bridge.getSystemMemoryMb(), 'get_system_memory_mb', false),
      appVersion: () => quiet(() => bridge.getAppVersion(), 'get_app_version', false),
      pollProgress: () => quiet(() => bridge.getLauncherProgress(), 'get_launcher_progress'),
      async showDebugTerminal(shown) {
        if (!shown) return quiet(() => bridge.closeDebugTerminal(), 'close_debug_terminal', false);
        try {
          await bridge.openDebugTerminal();
        } catch (reason) {
          // Most often no terminal program is installed: the player is told,
          // and the debug console window still shows the same log.
          const error = failure(reason, 'open_debug_terminal');
          log(`[terminal] error ${error.text}`);
          notify('error', tr('notice.terminalError'));
          return failed(error);
        }
        return done;
      },
      syncDebugConsole: (payload) => bridge.syncDebugConsole(payload),
      updatePresence: (activity) => quiet(() => bridge.updateDiscordActivity(activity), 'update_discord_activity'),
      windowCommand: (command) => {
        if (command === 'drag') return quiet(() => bridge.startWindowDrag(), 'start_window_drag');
        if (command === 'minimize') return quiet(() => bridge.minimizeWindow(), 'minimize_window');
        return quiet(() => bridge.closeWindow(), 'close_window');
      },
      openExternal: (url) => bridge.openExternal(url),

      selectProfile(entry) {
        set({ selectedProfile: entry });
      },

      openLink(server) {
        set({ linkedServer: server });
        applyLink();
      },

      playFocused() {
        set({ focusPlay: false });
      },

      handleLauncherProgress(progress) {
        const current = get();
        // A record that arrives after its operation ended (a retry record
        // behind a failure, a late poll) must not bring a card back.
        if (!isBusy(current)) return;
        // Each record reaches the page under two event names and by polling: apply it once.
        if (current.progress && sameProgress(current.progress, progress)) return;
        const stage = progress.step ? `${progress.stage} ${progress.step}` : progress.stage;
        const line = `[progress] ${stage} ${progress.percent}% ${progress.detail ?? ''} ${progress.speed ?? ''}`;
        log(line.trim());
        set((s) => ({ progress, progressBar: advanceBar(s.progressBar, s.operation.task, progress) }));
      },

      dismissNotice,

      clearProgress() {
        set({ progress: null });
      },

      appendDebugLine(text) {
        log(text);
      },
    };
  });
}
