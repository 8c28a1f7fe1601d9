import type { Translate } from '../../i18n';
import type { SettingsPageControls } from './useSettingsPage';

export function UpdatePanel({ t, state, blocked }: { t: Translate; state: SettingsPageControls; blocked: boolean }) {
  const { updateStatus: status, updateInfo: info, updateError: error } = state;
  const busy = status === 'checking' || status === 'installing';
  // One live region for the panel's status: a live panel holding an alert was read twice.
  return (
    <section class="card card--wide update-panel" data-testid="update-panel">
      <h2>{t('settings.update.title')}</h2>
      <p class="muted">
        {t('main.settings.currentVersion')}: {state.appVersion || '—'}
      </p>
      <div class="update-live" role="status">
        {status === 'available' && info && (
          <p class="update-status">
            {t('settings.update.available')}: {info.version}
            {info.mandatory ? ` (${t('settings.update.mandatory')})` : ''}
          </p>
        )}
        {status === 'upToDate' && <p class="update-status">{t('settings.update.none')}</p>}
        {error && <p class="update-error" data-testid="update-error">{error}</p>}
      </div>
      {info?.body && (
        <p class="update-notes">
          {t('settings.update.whatsnew')}: {info.body}
        </p>
      )}
      <div class="card-actions">
        <button type="button" class="btn btn-secondary" disabled={busy} onClick={() => void state.checkUpdate()}>
          {status === 'checking' ? t('settings.update.checking') : t('settings.update.check')}
        </button>
        {info && (
          <button type="button" class="btn btn-primary" disabled={status === 'installing' || blocked}
            onClick={() => void state.installUpdate()}>
            {status === 'installing' ? t('settings.update.installing') : t('settings.update.install')}
          </button>
        )}
      </div>
    </section>
  );
}
