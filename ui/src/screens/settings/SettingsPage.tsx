import { useEffect, useState } from 'preact/hooks';
import { actions, useLauncher } from '../../app';
import { ConfirmDialog } from '../../components/Dialog';
import { BackIcon, FolderIcon } from '../../components/Icons';
import { Toggle } from '../../components/Toggle';
import { chromeLabels } from '../../i18n/chrome';
import { LANGUAGES, type StringKey, type Translate } from '../../i18n';
import { formatGb, formatMb } from '../../lib/format';
import { DEFAULT_RAM_MB, sliderMax } from '../../lib/memory';
import { displayName } from '../../lib/servers';
import { MAX_UI_SCALE, MIN_UI_SCALE, stepUiScale, uiScaleOf } from '../../lib/uiScale';
import { parseSpeedLimit } from '../../lib/speedLimit';
import { isBusy } from '../../store/operation';
import { DiagnosticsCard } from './DiagnosticsCard';
import { MemorySlider } from './MemorySlider';
import { UpdatePanel } from './UpdatePanel';
import type { SettingsPageControls, SettingsTab } from './useSettingsPage';

// Keys typed into these must never toggle the hidden tab.
const TYPING_TARGETS = 'input, textarea, select, button, [role="listbox"]';

interface Props {
  t: Translate;
  state: SettingsPageControls;
  onClose(): void;
}

export function SettingsPage({ t, state, onClose }: Props) {
  const saved = useLauncher((s) => s.settings);
  const selected = useLauncher((s) => s.selectedProfile);
  const busy = useLauncher(isBusy);
  const [confirmReset, setConfirmReset] = useState(false);
  // Asked anew each time: the player's worlds stay unless this is ticked.
  const [deleteMine, setDeleteMine] = useState(false);
  const { draft } = state;
  const language = draft.language;
  const max = sliderMax(state.systemMemoryMb);
  const ramMb = draft.ramMb ?? DEFAULT_RAM_MB;
  const scale = uiScaleOf(draft);
  const setScale = (uiScale: number) => state.setDraft((d) => ({ ...d, uiScale }));
  const [debugStatus, setDebugStatus] = useState<StringKey | null>(null);
  const speedLimit = parseSpeedLimit(state.speedLimitText);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // The physical key: on a Russian or Ukrainian layout the same key types "з".
      if (e.code !== 'KeyP') return;
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const target = e.target as Element | null;
      if (target && target !== document.body && target.closest?.(TYPING_TARGETS)) return;
      e.preventDefault();
      setDebugStatus(state.debugUnlocked ? 'settings.debug.hidden' : 'settings.debug.unlocked');
      state.toggleDebug();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [state.toggleDebug, state.debugUnlocked]);

  const cancel = () => {
    state.revert();
    onClose();
  };

  // Both "Save" and "Save and return" save; the page closes once the core has
  // the new settings, and stays open (with a notice) when it could not save.
  // A speed limit that is not a number in range keeps the page open on the
  // system tab, where the field says what it takes.
  const save = async () => {
    if (!speedLimit.ok) {
      state.setTab('system');
      return;
    }
    const next = {
      ...draft,
      gameDirectory: state.folderText,
      ramMb: Math.min(ramMb, max),
      downloadSpeedLimit: speedLimit.value,
    };
    state.setDraft(() => next);
    if ((await actions().saveSettings(next)).ok) onClose();
  };

  const pickFolder = async () => {
    const current = state.folderText || saved?.gameDirectory || null;
    const chosen = await actions().pickGameDirectory(current);
    if (chosen.ok && chosen.value) state.setFolderText(chosen.value);
  };

  const askReset = () => {
    setDeleteMine(false);
    setConfirmReset(true);
  };

  const reset = () => {
    setConfirmReset(false);
    if (!selected) return;
    void actions().resetAssembly(selected, state.folderText || draft.gameDirectory, deleteMine);
  };

  const verify = () => {
    if (!selected) return;
    void actions().verifyAssembly(selected, state.folderText || draft.gameDirectory);
  };

  const tabs: SettingsTab[] = state.debugUnlocked ? ['system', 'info', 'debug'] : ['system', 'info'];
  const tabLabel: Record<SettingsTab, StringKey> = {
    system: 'settings.tab.system',
    info: 'settings.tab.info',
    debug: 'settings.tab.debug',
  };

  return (
    <main class="page settings-page" data-testid="settings-page" data-tab={state.tab}>
      <div class="page-head">
        <button type="button" class="back-btn" onClick={() => void save()} data-testid="settings-back">
          <BackIcon size={14} /> {t('main.backAndSave')}
        </button>
        <div>
          <p class="eyebrow">{t('settings.systemConfig')}</p>
          <h1>{t('settings.title')}</h1>
          <p class="muted">{t('settings.description')}</p>
        </div>
        <div class="tabs" role="tablist" aria-label={t('settings.title')}>
          {tabs.map((tab) => (
            <button key={tab} type="button" role="tab" id={`tab-${tab}`} aria-selected={state.tab === tab}
              aria-controls="settings-panel" class={`tab${state.tab === tab ? ' is-active' : ''}`} onClick={() => state.setTab(tab)}>
              {t(tabLabel[tab])}
            </button>
          ))}
        </div>
      </div>

      <p class="sr-only" aria-live="polite">{debugStatus ? t(debugStatus) : ''}</p>

      <div class="settings-panel" id="settings-panel" role="tabpanel" aria-labelledby={`tab-${state.tab}`}>
        {state.tab === 'system' && (
          <div class="settings-grid settings-grid--system">
            <section class="card card--half">
              <p class="eyebrow">{t('settings.memory.label')}</p>
              <div class="card-row">
                <h2>
                  {t('settings.memory.title')} <span class="accent">{formatMb(ramMb, language)}</span>
                </h2>
                <span class="badge" data-testid="ram-badge">{formatGb(ramMb, language)}</span>
              </div>
              <MemorySlider ramMb={draft.ramMb} max={max} language={language} label={t('settings.memory.title')}
                onChange={(value) => state.setDraft((d) => ({ ...d, autoRam: false, ramMb: value }))} />
            </section>

            <section class="card card--half">
              <p class="eyebrow">{t('settings.folder.label')}</p>
              <h2>{t('settings.folder.title')}</h2>
              <p class="muted">{t('settings.folder.description')}</p>
              <div class="folder-row">
                <input class="field" value={state.folderText} placeholder={t('settings.folder.placeholder')}
                  aria-label={t('settings.folder.title')} onInput={(e) => state.setFolderText(e.currentTarget.value)}
                  data-testid="folder-input" />
                <button type="button" class="btn btn-secondary" onClick={pickFolder}>
                  <FolderIcon size={14} /> {t('settings.folder.select')}
                </button>
                <button type="button" class="btn btn-ghost" onClick={() => state.setFolderText(saved?.gameDirectory ?? '')}>
                  {t('settings.folder.reset')}
                </button>
              </div>
            </section>

            <section class="card card--third card--danger">
              <h2>
                {t('main.reset.title')}
                {selected ? ` (${displayName(selected)})` : ''}
              </h2>
              <p>{t('main.reset.body')}</p>
              <p class="muted">{t('main.reset.note')}</p>
              <div class="card-actions card-actions--wrap">
                <button type="button" class="btn btn-danger" disabled={!selected || busy} data-testid="reset-button"
                  onClick={askReset}>
                  {t('main.reset.button')}
                </button>
                <button type="button" class="btn btn-secondary" disabled={!selected || busy} data-testid="verify-button"
                  title={t('settings.verify.hint')} onClick={verify}>
                  {t('settings.verify.button')}
                </button>
              </div>
            </section>

            <section class="card card--third">
              <h2>{t('settings.hideLauncher.title')}</h2>
              <p class="muted">{t('settings.hideLauncher.description')}</p>
              <Toggle on={draft.hideLauncherOnGameStart} label={t('settings.hideLauncher.title')}
                text={t(draft.hideLauncherOnGameStart ? 'settings.hideLauncher.on' : 'settings.hideLauncher.off')}
                onToggle={() => state.setDraft((d) => ({ ...d, hideLauncherOnGameStart: !d.hideLauncherOnGameStart }))} />
              <h2>{t('settings.discordPresence.title')}</h2>
              <p class="muted">{t('settings.discordPresence.description')}</p>
              <Toggle on={draft.discordPresence} label={t('settings.discordPresence.title')}
                text={t(draft.discordPresence ? 'settings.discordPresence.on' : 'settings.discordPresence.off')}
                onToggle={() => state.setDraft((d) => ({ ...d, discordPresence: !d.discordPresence }))} />
            </section>

            <section class="card card--third">
              <div class="card-row">
                <h2>{t('settings.language.label')}</h2>
                <span class="badge" data-testid="language-code">{language.toUpperCase()}</span>
              </div>
              <div class="language-buttons" role="group" aria-label={t('settings.language.label')}>
                {LANGUAGES.map(({ code, name }) => (
                  <button key={code} type="button" lang={code} class={`lang-btn${language === code ? ' is-active' : ''}`}
                    aria-pressed={language === code} onClick={() => state.setDraft((d) => ({ ...d, language: code }))}>
                    {name}
                  </button>
                ))}
              </div>
              <div class="card-row scale-row">
                <h2 id="ui-scale-label">{t('settings.uiScale.label')}</h2>
                <div class="scale-stepper" role="group" aria-labelledby="ui-scale-label">
                  <button type="button" class="lang-btn" aria-label={t('settings.uiScale.smaller')}
                    disabled={scale <= MIN_UI_SCALE} onClick={() => setScale(stepUiScale(scale, -1))}>−</button>
                  <output class="badge" data-testid="ui-scale" aria-live="polite">{scale} %</output>
                  <button type="button" class="lang-btn" aria-label={t('settings.uiScale.larger')}
                    disabled={scale >= MAX_UI_SCALE} onClick={() => setScale(stepUiScale(scale, 1))}>+</button>
                </div>
              </div>
              <h2>{t('settings.speedLimit.title')}</h2>
              <p class="muted">{t('settings.speedLimit.description')}</p>
              <input class={`field${speedLimit.ok ? '' : ' is-invalid'}`} type="text" inputMode="decimal"
                value={state.speedLimitText} placeholder={t('settings.speedLimit.placeholder')}
                aria-label={t('settings.speedLimit.title')} aria-invalid={speedLimit.ok ? undefined : true}
                aria-describedby={speedLimit.ok ? undefined : 'speed-limit-error'}
                onInput={(e) => state.setSpeedLimitText(e.currentTarget.value)} data-testid="speed-limit-input" />
              {!speedLimit.ok && (
                <p id="speed-limit-error" class="form-error" role="alert" data-testid="speed-limit-error">
                  {t('settings.speedLimit.invalid')}
                </p>
              )}
            </section>
          </div>
        )}

        {state.tab === 'info' && (
          <div class="settings-grid">
            <section class="card card--wide">
              <h2>{t('settings.info.title')}</h2>
              <p>{t('settings.info.body1')}</p>
              <p>{t('settings.info.body2')}</p>
              <p>{t('settings.info.body3')}</p>
              <p class="muted">
                {t('settings.info.version')}: {state.appVersion || '—'}
              </p>
            </section>
            <UpdatePanel t={t} appVersion={state.appVersion} blocked={busy} />
          </div>
        )}

        {state.tab === 'debug' && state.debugUnlocked && (
          <div class="settings-grid" data-testid="debug-tab">
            <section class="card card--wide">
              <h2>{t('settings.debug.title')}</h2>
              <p class="muted">{t('settings.debug.description')}</p>
              <Toggle on={draft.debugConsoleEnabled} label={t('settings.debug.title')}
                text={t(draft.debugConsoleEnabled ? 'settings.debug.on' : 'settings.debug.off')}
                onToggle={() => state.setDraft((d) => ({ ...d, debugConsoleEnabled: !d.debugConsoleEnabled }))} />
            </section>
            <ReadOnlyCard title={t('settings.debug.profile')} hint={t('settings.debug.profileDescription')}
              value={selected?.name ?? t('settings.notSelected')} />
            <ReadOnlyCard title={t('settings.debug.memory')} hint={t('settings.debug.memoryDescription')}
              value={formatMb(ramMb, language)} />
            <ReadOnlyCard title={t('settings.debug.path')} hint={t('settings.debug.pathDescription')}
              value={state.folderText || draft.gameDirectory} />
            <ReadOnlyCard title={t('settings.debug.flags')} hint={t('settings.debug.unlocked')}
              value={`hideLauncherOnGameStart=${draft.hideLauncherOnGameStart ? 1 : 0}`} />
            <DiagnosticsCard t={t} />
          </div>
        )}
      </div>

      <div class="page-actions">
        <button type="button" class="btn btn-ghost" onClick={cancel}>{t('common.cancel')}</button>
        <button type="button" class="btn btn-primary" onClick={() => void save()} data-testid="settings-save">{t('common.save')}</button>
      </div>

      {confirmReset && selected && (
        <ConfirmDialog danger testId="reset-dialog" title={t('main.reset.confirmTitle')}
          closeLabel={chromeLabels(language).closeDialog}
          body={
            <>
              <p>
                {t('main.reset.body')}: <strong>{displayName(selected)}</strong>
              </p>
              <p>{t('main.reset.goes')}</p>
              <p data-testid="reset-kept">{deleteMine ? t('main.reset.staysNone') : t('main.reset.stays')}</p>
              <label class="check-row">
                <input type="checkbox" checked={deleteMine} data-testid="reset-delete-mine"
                  onChange={(event) => setDeleteMine((event.target as HTMLInputElement).checked)} />
                {t('main.reset.deleteMine')}
              </label>
              <p class="muted">{t('main.reset.note')}</p>
            </>
          }
          confirmText={t('main.reset.confirm')} cancelText={t('common.cancel')}
          onCancel={() => setConfirmReset(false)} onConfirm={reset} />
      )}
    </main>
  );
}

function ReadOnlyCard({ title, hint, value }: { title: string; hint: string; value: string }) {
  return (
    <section class="card">
      <h2>{title}</h2>
      <p class="muted">{hint}</p>
      <code class="readout">{value}</code>
    </section>
  );
}
