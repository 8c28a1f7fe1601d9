// State of the settings page. It is created with the main screen so that
// edits survive leaving and re-entering the page.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { actions, bridge } from '../../app';
import type { LauncherSettings, LauncherUpdateInfo } from '../../bridge/records';
import { DEFAULT_SYSTEM_MB, normalizeSystemMemory } from '../../lib/memory';

export type SettingsTab = 'system' | 'info' | 'debug';
export type UpdateStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'installing' | 'error';

export interface SettingsPageState {
  draft: LauncherSettings;
  folderText: string;
  systemMemoryMb: number;
  tab: SettingsTab;
  debugUnlocked: boolean;
  updateStatus: UpdateStatus;
  updateInfo: LauncherUpdateInfo | null;
  updateError: string | null;
  appVersion: string;
}

export interface SettingsPageControls extends SettingsPageState {
  setDraft(update: (draft: LauncherSettings) => LauncherSettings): void;
  setFolderText(text: string): void;
  setTab(tab: SettingsTab): void;
  toggleDebug(): void;
  lockDebug(): void;
  /** Puts the working copy and the folder text back to the saved settings. */
  revert(): void;
  checkUpdate(): Promise<void>;
  installUpdate(): Promise<void>;
}

// Commands fail with plain text, so these fallbacks are what the player sees
// for a failing command; only a thrown Error object carries its own message.
const panelError = (reason: unknown, fallback: string) => (reason instanceof Error ? reason.message : fallback);

export function useSettingsPage(settings: LauncherSettings): SettingsPageControls {
  const [draft, setDraftState] = useState<LauncherSettings>(() => ({ ...settings }));
  const [folderText, setFolderText] = useState(settings.gameDirectory);
  const [systemMemoryMb, setSystemMemoryMb] = useState(DEFAULT_SYSTEM_MB);
  const [tab, setTab] = useState<SettingsTab>('system');
  const [debugUnlocked, setDebugUnlocked] = useState(false);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>('idle');
  const [updateInfo, setUpdateInfo] = useState<LauncherUpdateInfo | null>(null);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [appVersion, setAppVersion] = useState('');

  // A new saved record (sign-in, save) replaces the working copy.
  const seen = useRef(settings);
  useEffect(() => {
    if (seen.current === settings) return;
    seen.current = settings;
    setDraftState({ ...settings });
    setFolderText(settings.gameDirectory);
  }, [settings]);

  useEffect(() => {
    let live = true;
    bridge.getSystemMemoryMb().then(
      (mb) => live && setSystemMemoryMb(normalizeSystemMemory(mb)),
      () => live && setSystemMemoryMb(DEFAULT_SYSTEM_MB),
    );
    bridge.getAppVersion().then(
      (v) => live && setAppVersion(typeof v === 'string' ? v : ''),
      () => live && setAppVersion(''),
    );
    return () => {
      live = false;
    };
  }, []);

  const setDraft = useCallback((update: (d: LauncherSettings) => LauncherSettings) => setDraftState(update), []);

  const toggleDebug = useCallback(() => {
    if (debugUnlocked) {
      setDebugUnlocked(false);
      if (tab === 'debug') setTab('system');
    } else {
      setDebugUnlocked(true);
      setTab('debug');
    }
  }, [debugUnlocked, tab]);

  const lockDebug = useCallback(() => {
    setDebugUnlocked(false);
    setTab('system');
  }, []);

  const revert = useCallback(() => {
    setDraftState({ ...seen.current });
    setFolderText(seen.current.gameDirectory);
  }, []);

  const checkUpdate = useCallback(async () => {
    setUpdateStatus('checking');
    setUpdateError(null);
    try {
      const info = await bridge.checkLauncherUpdate();
      if (info) {
        setUpdateInfo(info);
        setUpdateStatus('available');
      } else {
        setUpdateInfo(null);
        setUpdateStatus('upToDate');
      }
    } catch (reason) {
      setUpdateInfo(null);
      setUpdateStatus('error');
      setUpdateError(panelError(reason, 'Update check failed'));
    }
  }, []);

  const installUpdate = useCallback(async () => {
    setUpdateStatus('installing');
    setUpdateError(null);
    try {
      // Through the store, which owns the progress card and clears it on failure.
      await actions().installLauncherUpdate();
    } catch (reason) {
      setUpdateStatus('error');
      setUpdateError(panelError(reason, 'Update install failed'));
    }
  }, []);

  return {
    draft,
    folderText,
    systemMemoryMb,
    tab,
    debugUnlocked,
    updateStatus,
    updateInfo,
    updateError,
    appVersion,
    setDraft,
    setFolderText,
    setTab,
    toggleDebug,
    lockDebug,
    revert,
    checkUpdate,
    installUpdate,
  };
}
