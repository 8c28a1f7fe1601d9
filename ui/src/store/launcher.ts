// The launcher store: the UI's single state container and the actions that
// the screens share. It knows the core only through the typed bridge.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Bridge } from '../bridge/bridge';
import type {
  AuthPayload,
  AuthSession,
  DownloadProgress,
  LauncherSettings,
  NewsItem,
  RegisterPayload,
  ServerProfile,
  UserProfile,
} from '../bridge/records';
import { lookup, type StringKey } from '../i18n';
import { appendBounded, debugLine, errorText } from '../lib/format';
import { isSecondFactorError } from '../lib/patterns';

export type NoticeType = 'success' | 'error';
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
}

export interface LauncherActions {
  bootstrap(): Promise<void>;
  login(payload: AuthPayload): Promise<void>;
  register(payload: RegisterPayload): Promise<void>;
  logout(): Promise<void>;
  saveSettings(settings: LauncherSettings): Promise<void>;
  resetAssembly(profile: ServerProfile, gameDirectory: string): Promise<void>;
  launchSelectedProfile(): Promise<void>;
  selectProfile(entry: ServerProfile): void;
  handleLauncherProgress(progress: DownloadProgress): void;
  clearProgress(): void;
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
};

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
        type === 'success' ? NOTICE_SUCCESS_MS : NOTICE_ERROR_MS,
      );
    };

    const bootstrap = async () => {
      set({ isBooting: true, error: null, progress: null });
      await bridge.clearLauncherProgress().catch(ignore);
      try {
        const [restored, settings, news, assemblies] = await Promise.all([
          bridge.restoreSession(),
          bridge.getSettings(),
          bridge.getNews(),
          bridge.getAssemblies(),
        ]);
        set({
          session: restored.session ?? null,
          profile: restored.profile ?? null,
          lastCredentials: null,
          settings,
          news,
          assemblies,
          selectedProfile: assemblies[0] ?? null,
          isBooting: false,
        });
        log('[app] launcher bootstrapped');
      } catch (reason) {
        set({ isBooting: false, error: errorText(reason, 'Failed to boot launcher') });
      }
    };

    return {
      ...initialLauncherState,

      bootstrap,

      async login(payload) {
        set({ isAuthLoading: true, error: null, notice: null });
        try {
          const result = await bridge.login(payload);
          const [settings, news, assemblies] = await Promise.all([
            bridge.getSettings(),
            bridge.getNews(),
            bridge.getAssemblies(),
          ]);
          set({
            session: result.session,
            profile: result.profile,
            lastCredentials: { login: payload.login, password: payload.password },
            settings,
            news,
            assemblies,
            selectedProfile: assemblies[0] ?? null,
            isBooting: false,
            isAuthLoading: false,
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
        await bridge.logout();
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
        } catch {
          return;
        }
        set({ settings });
        log(`[settings] saved lang=${settings.language} dir=${settings.gameDirectory}`);
      },

      async resetAssembly(profile, gameDirectory) {
        try {
          await bridge.resetAssemblyFiles(profile, gameDirectory);
        } catch (reason) {
          const text = errorText(reason, 'Reset failed');
          notify('error', text);
          log(`[reset] error ${text}`);
          throw text;
        }
        notify('success', tr('notice.resetSuccess'));
        log(`[reset] ok profile=${profile.name}`);
      },

      async launchSelectedProfile() {
        const { selectedProfile, settings, session } = get();
        if (!selectedProfile || !settings || !session) {
          notify('error', tr('notice.launchMissingSession'));
          return;
        }
        set({
          isLaunching: true,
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
          set({ isLaunching: false, progress: null });
          notify('error', text);
          return;
        }
        set({
          isLaunching: false,
          progress: { stage: 'launch', percent: 100, detail: tr('progress.minecraftLaunching') },
        });
        notify('success', tr('notice.minecraftStarted'));
        log('[launch] minecraft process started');
        schedule(() => {
          void bridge
            .clearLauncherProgress()
            .catch(ignore)
            .then(() => set({ progress: null }));
        }, LAUNCHED_PROGRESS_CLEAR_MS);
      },

      selectProfile(entry) {
        set({ selectedProfile: entry });
      },

      handleLauncherProgress(progress) {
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
