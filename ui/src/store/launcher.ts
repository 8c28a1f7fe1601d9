// The launcher store: the UI's single state container and the actions that
// the screens share. It knows the core only through the typed bridge.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Bridge } from '../bridge/bridge';
import type {
  AuthPayload,
  AuthSession,
  DownloadProgress,
  LauncherSettings,
  LauncherUpdateInfo,
  NewsItem,
  RegisterPayload,
  ServerProfile,
  UserProfile,
} from '../bridge/records';
import { lookup, type StringKey } from '../i18n';
import { CANCELLED, isCancelled, playerErrorText } from '../lib/errors';
import { appendBounded, debugLine, errorText } from '../lib/format';
import { isSecondFactorError } from '../lib/patterns';

export type NoticeType = 'success' | 'error' | 'info';
export interface Notice {
  type: NoticeType;
  message: string;
}

export const NOTICE_SUCCESS_MS = 2500;
export const NOTICE_ERROR_MS = 3200;
export const LAUNCHED_PROGRESS_CLEAR_MS = 2600;

export interface LauncherState {
  session: AuthSession | null;
  profile: UserProfile | null;
  lastCredentials: { login: string; password: string } | null;
  news: NewsItem[];
  assemblies: ServerProfile[];
  selectedProfile: ServerProfile | null;
  settings: LauncherSettings | null;
  progress: DownloadProgress | null;
  debugLines: string[];
  isBooting: boolean;
  isAuthLoading: boolean;
  isLaunching: boolean;
  error: string | null;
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
  /** The game process runs (the core's "minecraft://state"). */
  gameRunning: boolean;
  /** "Verify files" runs: every file of the selected server is read again. */
  isVerifying: boolean;
  /** Cancel was pressed for the running install or launch. */
  isCancelling: boolean;
  /** The launcher's own update is being installed. */
  isUpdating: boolean;
  /** The launcher update found at start, if any. */
  launcherUpdate: LauncherUpdateInfo | null;
}

export interface LauncherActions {
  bootstrap(): Promise<void>;
  login(payload: AuthPayload): Promise<void>;
  register(payload: RegisterPayload): Promise<void>;
  logout(): Promise<void>;
  /** Resolves true once saved; a failure shows a notice and resolves false. */
  saveSettings(settings: LauncherSettings): Promise<boolean>;
  resetAssembly(profile: ServerProfile, gameDirectory: string): Promise<void>;
  /** Reads and checks every file, fetching damaged ones again; rejects with the error text. */
  verifyAssembly(profile: ServerProfile, gameDirectory: string): Promise<void>;
  launchSelectedProfile(): Promise<void>;
  cancelLaunch(): Promise<void>;
  selectProfile(entry: ServerProfile): void;
  retryCatalogue(): Promise<void>;
  handleLauncherProgress(progress: DownloadProgress): void;
  clearProgress(): void;
  setGameRunning(running: boolean): void;
  checkLauncherUpdate(): Promise<void>;
  installLauncherUpdate(): Promise<void>;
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
  debugLines: [],
  isBooting: true,
  isAuthLoading: false,
  isLaunching: false,
  error: null,
  notice: null,
  bootFailed: false,
  catalogueOffline: false,
  catalogueSavedAt: null,
  isRetryingCatalogue: false,
  newsUnavailable: false,
  gameRunning: false,
  isVerifying: false,
  isCancelling: false,
  isUpdating: false,
  launcherUpdate: null,
};

const sameProgress = (a: DownloadProgress, b: DownloadProgress) =>
  a.stage === b.stage &&
  a.percent === b.percent &&
  (a.detail ?? null) === (b.detail ?? null) &&
  (a.speed ?? null) === (b.speed ?? null) &&
  (a.bytesDone ?? null) === (b.bytesDone ?? null) &&
  (a.bytesTotal ?? null) === (b.bytesTotal ?? null);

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

    let noticeTimer: unknown = null;
    const notify = (type: NoticeType, message: string) => {
      if (noticeTimer !== null) cancel(noticeTimer);
      set({ notice: { type, message } });
      // The timer clears whatever notice is up by then, newer ones included.
      noticeTimer = schedule(
        () => {
          noticeTimer = null;
          set({ notice: null });
        },
        type === 'error' ? NOTICE_ERROR_MS : NOTICE_SUCCESS_MS,
      );
    };

    // News and the catalogue are the network's: an outage of either must not
    // keep a player from the main page. Failing news only hides the news; a
    // failing catalogue falls back to the list the core kept, marked offline.
    const loadNews = () =>
      bridge.getNews().then(
        (news) => ({ news, newsUnavailable: false }),
        (reason: unknown) => {
          log(`[app] news unavailable: ${errorText(reason, 'no answer')}`);
          return { news: [] as NewsItem[], newsUnavailable: true };
        },
      );
    const loadCatalogue = async () => {
      try {
        return { assemblies: await bridge.getAssemblies(), catalogueOffline: false, catalogueSavedAt: null };
      } catch (reason) {
        log(`[app] catalogue unavailable: ${errorText(reason, 'no answer')}`);
        const kept = await bridge.loadCachedAssemblies().catch(() => null);
        return { assemblies: kept?.assemblies ?? [], catalogueOffline: true, catalogueSavedAt: kept?.savedAtUnix ?? null };
      }
    };

    let launchedTimer: unknown = null;
    const dropLaunchedTimer = () => {
      if (launchedTimer !== null) cancel(launchedTimer);
      launchedTimer = null;
    };

    const bootstrap = async () => {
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
      } catch (reason) {
        const text = errorText(reason, 'Failed to boot launcher');
        set({ isBooting: false, error: text, bootFailed: true });
        log(`[app] boot error ${text}`);
      }
    };

    return {
      ...initialLauncherState,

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
        } catch (reason) {
          const text = errorText(reason, tr('notice.loginError'));
          set({ isAuthLoading: false, error: text });
          if (!isSecondFactorError(text)) notify('error', text);
          log(`[auth] login error ${text}`);
          throw text;
        }
      },

      async register(payload) {
        set({ isAuthLoading: true, error: null, notice: null });
        try {
          await bridge.register(payload);
          set({ isAuthLoading: false });
          notify('success', tr('notice.registerSuccess'));
          log(`[auth] register ok ${payload.login}`);
        } catch (reason) {
          const text = errorText(reason, tr('notice.registerError'));
          set({ isAuthLoading: false, error: text });
          notify('error', text);
          log(`[auth] register error ${text}`);
        }
      },

      async logout() {
        if (get().isLaunching || get().isUpdating || get().isVerifying) return;
        try {
          await bridge.logout();
        } catch (reason) {
          const text = errorText(reason, tr('notice.logoutError'));
          log(`[auth] logout error ${text}`);
          notify('error', `${tr('notice.logoutError')}: ${playerErrorText(text, tr)}`);
          throw text;
        }
        dropLaunchedTimer();
        await bridge.clearLauncherProgress().catch(ignore);
        if (noticeTimer !== null) cancel(noticeTimer);
        noticeTimer = null;
        set({ session: null, profile: null, lastCredentials: null, notice: null, error: null });
        log('[auth] logout');
        await bootstrap();
      },

      async saveSettings(settings) {
        try {
          await bridge.saveSettings(settings);
        } catch (reason) {
          // The previous settings stay; the player hears why the change did not stick.
          const text = errorText(reason, tr('settings.saveError'));
          log(`[settings] save error ${text}`);
          notify('error', `${tr('settings.saveError')}: ${playerErrorText(text, tr)}`);
          return false;
        }
        set({ settings });
        log(`[settings] saved lang=${settings.language} dir=${settings.gameDirectory}`);
        return true;
      },

      async resetAssembly(profile, gameDirectory) {
        // Files of a running install are not the player's to delete.
        if (get().isLaunching || get().isUpdating || get().isVerifying) return;
        try {
          await bridge.resetAssemblyFiles(profile, gameDirectory);
        } catch (reason) {
          const text = errorText(reason, 'Reset failed');
          notify('error', playerErrorText(text, tr));
          log(`[reset] error ${text}`);
          throw text;
        }
        notify('success', tr('notice.resetSuccess'));
        log(`[reset] ok profile=${profile.name}`);
      },

      async verifyAssembly(profile, gameDirectory) {
        // The verification is an install: one at a time, and none under a launch or an update.
        if (get().isLaunching || get().isUpdating || get().isVerifying) return;
        set({
          isVerifying: true,
          isCancelling: false,
          progress: { stage: 'install', percent: 0, detail: tr('progress.verifyingFiles') },
        });
        await bridge.clearLauncherProgress().catch(ignore);
        log(`[verify] start profile=${profile.name}`);
        try {
          await bridge.verifyAssemblyFiles(profile, gameDirectory);
        } catch (reason) {
          const text = errorText(reason, tr('notice.verifyError'));
          await bridge.clearLauncherProgress().catch(ignore);
          set({ isVerifying: false, isCancelling: false, progress: null });
          log(`[verify] error ${text}`);
          if (isCancelled(text)) notify('info', tr('notice.verifyCancelled'));
          else notify('error', `${tr('notice.verifyError')}: ${playerErrorText(text, tr)}`);
          throw text;
        }
        await bridge.clearLauncherProgress().catch(ignore);
        set({ isVerifying: false, isCancelling: false, progress: null });
        notify('success', tr('notice.verifySuccess'));
        log(`[verify] ok profile=${profile.name}`);
      },

      async launchSelectedProfile() {
        const { selectedProfile, settings, session, isLaunching, isUpdating, isVerifying, gameRunning } = get();
        // One game and one operation at a time.
        if (isLaunching || isUpdating || isVerifying || gameRunning) return;
        if (!selectedProfile || !settings || !session) {
          notify('error', tr('notice.launchMissingSession'));
          return;
        }
        // A card left by the previous launch must not take this one's card with it.
        dropLaunchedTimer();
        set({
          isLaunching: true,
          isCancelling: false,
          progress: { stage: 'auth', percent: 0, detail: tr('progress.preparingMinecraft') },
          notice: null,
        });
        if (settings.debugConsoleEnabled) {
          try {
            await bridge.ensureDebugConsoleWindow();
          } catch (reason) {
            log(`[debug] console open error ${errorText(reason, 'Debug console failed to open')}`);
          }
        }
        await bridge.clearLauncherProgress().catch(ignore);
        log(`[launch] start profile=${selectedProfile.name}`);
        try {
          const installed = await bridge.installAssembly(selectedProfile, settings.gameDirectory);
          // A cancel that arrived as the install finished stops before the launch.
          if (get().isCancelling) throw CANCELLED;
          set({ progress: installed });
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
          const text = errorText(reason, tr('notice.minecraftStartError'));
          await bridge.clearLauncherProgress().catch(ignore);
          log(`[launch] error ${text}`);
          set({ isLaunching: false, isCancelling: false, progress: null });
          if (isCancelled(text)) notify('info', tr('error.cancelled'));
          else notify('error', playerErrorText(text, tr));
          return;
        }
        const launched: DownloadProgress = { stage: 'launch', percent: 100, detail: tr('progress.minecraftLaunching') };
        set({ isLaunching: false, isCancelling: false, gameRunning: true, progress: launched });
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
      },

      async cancelLaunch() {
        if (!(get().isLaunching || get().isVerifying) || get().isCancelling) return;
        set({ isCancelling: true });
        log('[launch] cancel requested');
        await bridge.cancelLaunch().catch((reason: unknown) => log(`[launch] cancel error ${errorText(reason, 'no answer')}`));
      },

      async retryCatalogue() {
        if (get().isRetryingCatalogue) return;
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
      },

      setGameRunning(running) {
        set({ gameRunning: running });
      },

      async checkLauncherUpdate() {
        try {
          const info = await bridge.checkLauncherUpdate();
          set({ launcherUpdate: info });
          log(info ? `[update] available ${info.version} mandatory=${info.mandatory}` : '[update] up to date');
        } catch (reason) {
          log(`[update] check error ${errorText(reason, 'no answer')}`);
        }
      },

      async installLauncherUpdate() {
        const { isLaunching, isUpdating, isVerifying } = get();
        if (isLaunching || isUpdating || isVerifying) return;
        set({ isUpdating: true, progress: { stage: 'update', percent: 0, detail: tr('progress.preparingLauncher') } });
        log('[update] install start');
        try {
          // On success the core replaces the program and this page ends with it.
          await bridge.installLauncherUpdate();
        } catch (reason) {
          const text = errorText(reason, 'Update install failed');
          await bridge.clearLauncherProgress().catch(ignore);
          set({ isUpdating: false, progress: null });
          log(`[update] install error ${text}`);
          notify('error', `${tr('notice.updateError')}: ${playerErrorText(text, tr)}`);
          throw text;
        }
        set({ isUpdating: false, progress: null });
      },

      selectProfile(entry) {
        set({ selectedProfile: entry });
      },

      handleLauncherProgress(progress) {
        const current = get();
        // A record that arrives after its operation ended (a retry record
        // behind a failure, a late poll) must not bring a card back.
        if (!current.isLaunching && !current.isUpdating && !current.isVerifying) return;
        // Each record reaches the page under two event names and by polling: apply it once.
        if (current.progress && sameProgress(current.progress, progress)) return;
        const line = `[progress] ${progress.stage} ${progress.percent}% ${progress.detail ?? ''} ${progress.speed ?? ''}`;
        log(line.trim());
        set({ progress });
      },

      clearProgress() {
        set({ progress: null });
      },

      appendDebugLine(text) {
        log(text);
      },
    };
  });
}
