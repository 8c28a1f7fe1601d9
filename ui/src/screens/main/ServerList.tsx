import { actions, useLauncher } from '../../app';
import type { Translate } from '../../i18n';
import type { ChromeLabels } from '../../i18n/chrome';
import { cardBackground, displayName, onlineLabel } from '../../lib/servers';
import { OnlineBadge } from './OnlineBadge';

export function ServerList({ t, labels }: { t: Translate; labels: ChromeLabels }) {
  const assemblies = useLauncher((s) => s.assemblies);
  const selected = useLauncher((s) => s.selectedProfile);
  const offline = useLauncher((s) => s.catalogueOffline);
  const retrying = useLauncher((s) => s.isRetryingCatalogue);

  return (
    <nav class="server-list" aria-label={labels.servers}>
      {offline && (
        <div class="offline-banner" role="status" data-testid="offline-banner">
          <p>
            <strong>{t('main.offline.title')}</strong>
            <span>{t(assemblies.length > 0 ? 'main.offline.cached' : 'main.offline.empty')}</span>
          </p>
          <button type="button" class="btn btn-secondary btn-small" disabled={retrying}
            onClick={() => void actions().retryCatalogue()}>
            {t('common.retry')}
          </button>
        </div>
      )}
      {/* The cards are a list of buttons; the chosen one is "current", and a change is said aloud. */}
      <p class="sr-only" role="status" data-testid="selected-server-announcement">
        {selected ? `${labels.selectedServer}: ${displayName(selected)}` : ''}
      </p>
      <ul>
        {assemblies.map((entry, index) => {
          const isSelected = selected !== null && selected.name === entry.name;
          // The kept list says nothing true about who is online now.
          const label = offline ? null : onlineLabel(entry, t);
          return (
            <li key={`${entry.name}-${index}`}>
              <button type="button" class={`server-card${isSelected ? ' is-selected' : ''}`} aria-current={isSelected ? 'true' : undefined}
                style={{ background: cardBackground(entry, index) }} onClick={() => actions().selectProfile(entry)}
                data-testid="server-card">
                <span class="server-card-title">{displayName(entry).toUpperCase()}</span>
                {label && <OnlineBadge label={label} />}
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
