// Effects of the main window's root view: boot, the launcher's update check,
// the core's events, progress polling during a launch, the debug console and
// terminal, Discord presence, the UI's scale and its keys. Core events are applied to the store here and
// nowhere else; commands go through the store's actions.
import { useEffect, useRef } from 'preact/hooks';
import { actions, bridge, launcherStore, useLauncher } from './app';
import { resolveLanguage, translator } from './i18n';
import type { MainPage } from './lib/presence';
import { presenceActivity } from './lib/presence';
import { applyUiScale, scaleKey, stepUiScale, uiScaleOf } from './lib/uiScale';
import { isGameRunning } from './store/operation';

export const PROGRESS_POLL_MS = 250;

export function useRootEffects(page: MainPage): void {
  const gameRunning = useLauncher(isGameRunning);
  const isLaunching = useLauncher((s) => s.operation.task === 'launching');
  const isBooting = useLauncher((s) => s.isBooting);
  const settings = useLauncher((s) => s.settings);
  const session = useLauncher((s) => s.session);
  const debugLines = useLauncher((s) => s.debugLines);
  const selectedName = useLauncher((s) => s.selectedProfile?.name ?? null);
  const language = resolveLanguage(settings?.language);
  const debugConsoleEnabled = settings?.debugConsoleEnabled === true;
  const uiScale = uiScaleOf(settings);

  useEffect(() => {
    void actions().bootstrap();
  }, []);

  // The update check waits for the first boot to end, so the main page never waits for it.
  const updateChecked = useRef(false);
  useEffect(() => {
    if (isBooting || updateChecked.current) return;
    updateChecked.current = true;
    void actions().checkLauncherUpdate();
  }, [isBooting]);

  useEffect(() => {
    const offProgress = bridge.onLauncherProgress((p) => actions().handleLauncherProgress(p));
    const offLog = bridge.onLauncherLog((line) => actions().appendDebugLine(line));
    const offState = bridge.onMinecraftRuntimeState((running) => actions().setGameRunning(running));
    const offLink = bridge.onPlayLink((server) => actions().openLink(server));
    return () => {
      actions().clearProgress();
      offProgress();
      offLog();
      offState();
      offLink();
    };
  }, []);

  useEffect(() => {
    if (!isLaunching) return;
    let polling = true;
    const poll = () =>
      actions()
        .pollProgress()
        // An answer that arrives after the launch ended must not bring the card back.
        .then((p) => polling && p.ok && p.value && actions().handleLauncherProgress(p.value));
    void poll();
    const timer = setInterval(() => void poll(), PROGRESS_POLL_MS);
    return () => {
      polling = false;
      clearInterval(timer);
    };
  }, [isLaunching]);

  useEffect(() => applyUiScale(uiScale), [uiScale]);

  // Ctrl with plus, minus or zero anywhere: the new scale is saved at once.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const direction = scaleKey(e);
      if (direction === null) return;
      // Also when the settings are not there yet: the browser's own zoom stays out.
      e.preventDefault();
      const current = launcherStore.getState().settings;
      if (!current) return;
      const next = stepUiScale(uiScaleOf(current), direction);
      if (next !== uiScaleOf(current)) void actions().saveSettings({ ...current, uiScale: next });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (!settings) return;
    void actions().showDebugTerminal(settings.debugConsoleEnabled);
  }, [settings]);

  useEffect(() => {
    if (!debugConsoleEnabled) return;
    actions().syncDebugConsole({ lines: debugLines, language, selectedProfileName: selectedName, isLaunching, gameRunning });
  }, [debugConsoleEnabled, debugLines, isLaunching, gameRunning, language, selectedName]);

  useEffect(() => {
    if (gameRunning) return; // the core owns the presence while the game runs
    const state = launcherStore.getState();
    const activity = presenceActivity(
      {
        hasSession: session !== null,
        isLaunching,
        page,
        profile: state.profile,
        selectedProfile: state.selectedProfile,
      },
      translator(language),
    );
    void actions().updatePresence({ details: activity.details ?? null, state: activity.state ?? null });
  }, [page, isLaunching, language, gameRunning, session]);
}

