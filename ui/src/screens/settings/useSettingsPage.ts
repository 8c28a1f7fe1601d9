// State of the settings page. It is created with the main screen so that
// edits survive leaving and re-entering the page.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { actions } from '../../app';
import type { LauncherSettings } from '../../bridge/records';
import { DEFAULT_SYSTEM_MB, normalizeSystemMemory } from '../../lib/memory';
import { speedLimitText } from '../../lib/speedLimit';

export type SettingsTab = 'system' | 'info' | 'debug';

export interface SettingsPageState {
  draft: LauncherSettings;
  folderText: string;
  /** The download speed limit field as typed (MB/s, empty for none). */
  speedLimitText: string;
  systemMemoryMb: number;
  tab: SettingsTab;
  debugUnlocked: boolean;
  appVersion: string;
}

export interface SettingsPageControls extends SettingsPageState {
  setDraft(update: (draft: LauncherSettings) => LauncherSettings): void;
  setFolderText(text: string): void;
  setSpeedLimitText(text: string): void;
  setTab(tab: SettingsTab): void;
  toggleDebug(): void;
  lockDebug(): void;
  /** Puts the working copy and the folder text back to the saved settings. */
  revert(): void;
}

const sameExceptScale = (a: LauncherSettings, b: LauncherSettings) =>
  JSON.stringify({ ...a, uiScale: null }) === JSON.stringify({ ...b, uiScale: null });

export function useSettingsPage(settings: LauncherSettings): SettingsPageControls {
  const [draft, setDraftState] = useState<LauncherSettings>(() => ({ ...settings }));
  const [folderText, setFolderText] = useState(settings.gameDirectory);
  const [limitText, setLimitText] = useState(() => speedLimitText(settings.downloadSpeedLimit, settings.language));
  const [systemMemoryMb, setSystemMemoryMb] = useState(DEFAULT_SYSTEM_MB);
  const [tab, setTab] = useState<SettingsTab>('system');
  const [debugUnlocked, setDebugUnlocked] = useState(false);
  const [appVersion, setAppVersion] = useState('');

  // A new saved record (sign-in, save) replaces the working copy; a new
  // scale alone (from the keyboard) keeps the player's other edits.
  const seen = useRef(settings);
  useEffect(() => {
    if (seen.current === settings) return;
    const scaleOnly = sameExceptScale(seen.current, settings);
    seen.current = settings;
    if (scaleOnly) {
      setDraftState((d) => ({ ...d, uiScale: settings.uiScale }));
      return;
    }
    setDraftState({ ...settings });
    setFolderText(settings.gameDirectory);
    setLimitText(speedLimitText(settings.downloadSpeedLimit, settings.language));
  }, [settings]);

  useEffect(() => {
    let live = true;
    void actions()
      .systemMemoryMb()
      .then((mb) => live && setSystemMemoryMb(mb.ok ? normalizeSystemMemory(mb.value) : DEFAULT_SYSTEM_MB));
    void actions()
      .appVersion()
      .then((v) => live && setAppVersion(v.ok && typeof v.value === 'string' ? v.value : ''));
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
    setLimitText(speedLimitText(seen.current.downloadSpeedLimit, seen.current.language));
  }, []);

  return {
    draft,
    folderText,
    speedLimitText: limitText,
    systemMemoryMb,
    tab,
    debugUnlocked,
    appVersion,
    setDraft,
    setFolderText,
    setSpeedLimitText: setLimitText,
    setTab,
    toggleDebug,
    lockDebug,
    revert,
  };
}
