import { actions, bridge, useLauncher } from '../../app';
import { GearIcon, LogoutIcon, PlayIcon, PuzzleIcon } from '../../components/Icons';
import { newsUrl } from '../../config';
import type { Translate } from '../../i18n';
import type { MainPage } from '../../lib/presence';
import { cssUrl } from '../../lib/css';
import { displayName, featureList, onlineLabel } from '../../lib/servers';
import { Avatar } from './Avatar';
import { FittedTitle } from './FittedTitle';
import { OnlineBadge } from './OnlineBadge';

export function SelectedPanel({ t, onOpen }: { t: Translate; onOpen(page: MainPage): void }) {
  const selected = useLauncher((s) => s.selectedProfile);
  const profile = useLauncher((s) => s.profile);
  const news = useLauncher((s) => s.news);
  const isLaunching = useLauncher((s) => s.isLaunching);

  if (!selected) {
    return (
      <section class="selected-panel selected-panel--empty" data-testid="selected-panel">
        <p class="pick-server">{t('main.pickServer')}</p>
        <button type="button" class="btn btn-play" disabled>
          <PlayIcon /> {t('main.play')}
        </button>
      </section>
    );
  }

  const label = onlineLabel(selected, t);
  const item = news[0] ?? null;
  const image = item?.images?.[0];

  return (
    <section class="selected-panel" data-testid="selected-panel" aria-label={displayName(selected)}>
      <div class="account-row">
        <button type="button" class="account-btn" onClick={() => onOpen('profile')}>
          <Avatar profile={profile} t={t} size={30} />
          <span>{t('main.profile.title')}</span>
        </button>
        <button type="button" class="pill-btn" onClick={() => void actions().logout().catch(() => undefined)}>
          <LogoutIcon size={14} /> {t('main.profile.logoutFull')}
        </button>
      </div>

      <FittedTitle text={displayName(selected).toUpperCase()} />
      {label && <OnlineBadge label={label} large />}

      <ul class="features">
        {featureList(selected, t).map((feature, i) => (
          <li key={i}>{feature}</li>
        ))}
      </ul>

      <button type="button" class="news-card" data-testid="news-card"
        style={image ? { backgroundImage: `linear-gradient(180deg, rgba(5,3,11,0.1), rgba(5,3,11,0.85)), ${cssUrl(image)}` } : undefined}
        onClick={() => bridge.openExternal(newsUrl(item?.id))}>
        <span class="news-label">{t('main.news.label')}</span>
        <strong class="news-title">{item?.title || t('main.news.fallbackTitle')}</strong>
        <span class="news-text">{item?.summary || item?.content || t('main.news.fallbackText')}</span>
      </button>

      <button type="button" class="btn btn-play" disabled={isLaunching} data-testid="play"
        onClick={() => void actions().launchSelectedProfile()}>
        <PlayIcon /> {isLaunching ? t('main.launching') : t('main.play')}
      </button>

      <div class="panel-links">
        <button type="button" class="text-btn" onClick={() => onOpen('settings')}>
          <GearIcon size={14} /> {t('main.settings')}
        </button>
        <button type="button" class="text-btn" onClick={() => onOpen('mods')}>
          <PuzzleIcon size={14} /> {t('main.mods.button')}
        </button>
      </div>
    </section>
  );
}
