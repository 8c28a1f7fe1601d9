import { actions, useLauncher } from '../../app';
import type { Translate } from '../../i18n';
import { presentFailure } from '../../lib/errors';

export function UpdatePanel({ t, appVersion, blocked }: { t: Translate; appVersion: string; blocked: boolean }) {
  const status = useLauncher((s) => s.updateStatus);
  const info = useLauncher((s) => s.launcherUpdate);
  const failure = useLauncher((s) => s.updateError);
  const installing = useLauncher((s) => s.operation.task === 'updating');
  const busy = status === 'checking' || installing;
  const error = failure
    ? presentFailure(failure.step === 'check' ? 'settings.update.checkError' : 'notice.updateError', failure.error, t)
    : null;
  // One live region for the panel's status: a live panel holding an alert was read twice.
  return (
    <section class="card card--wide update-panel" data-testid="update-panel">
      <h2>{t('settings.update.title')}</h2>
      <p class="muted">
        {t('main.settings.currentVersion')}: {appVersion || '—'}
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
        <button type="button" class="btn btn-secondary" disabled={busy} onClick={() => void actions().checkLauncherUpdate()}>
          {status === 'checking' ? t('settings.update.checking') : t('settings.update.check')}
        </button>
        {info && (
          <button type="button" class="btn btn-primary" disabled={installing || blocked}
            onClick={() => void actions().installLauncherUpdate()}>
            {installing ? t('settings.update.installing') : t('settings.update.install')}
          </button>
        )}
      </div>
    </section>
  );
}
