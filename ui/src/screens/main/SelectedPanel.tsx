import { useEffect, useRef, useState } from 'preact/hooks';
import { actions, useLauncher } from '../../app';
import { ConfirmDialog } from '../../components/Dialog';
import { GearIcon, LogoutIcon, PlayIcon, PuzzleIcon } from '../../components/Icons';
import { Toggle } from '../../components/Toggle';
import { newsUrl } from '../../config';
import type { Translate } from '../../i18n';
import { chromeLabels } from '../../i18n/chrome';
import type { MainPage } from '../../lib/presence';
import { cssUrl } from '../../lib/css';
import { buildTags, displayName, featureList, joinAddress, joinsOnStart, onlineLabel, withJoinOnStart } from '../../lib/servers';
import { isBusy, isGameRunning } from '../../store/operation';
import { Avatar } from './Avatar';
import { FittedTitle } from './FittedTitle';
import { OnlineBadge } from './OnlineBadge';

// Over the news picture: dark enough under the label at the top and the text
// below for any picture, a light one too.
const NEWS_SHADE = 'linear-gradient(180deg, rgba(5, 3, 11, 0.8), rgba(5, 3, 11, 0.9))';

export function SelectedPanel({ t, language, onOpen }: { t: Translate; language: string; onOpen(page: MainPage): void }) {
  const selected = useLauncher((s) => s.selectedProfile);
  const profile = useLauncher((s) => s.profile);
  const news = useLauncher((s) => s.news);
  const newsUnavailable = useLauncher((s) => s.newsUnavailable);
  const task = useLauncher((s) => s.operation.task);
  const gameRunning = useLauncher(isGameRunning);
  const offline = useLauncher((s) => s.catalogueOffline);
  const update = useLauncher((s) => s.launcherUpdate);
  const settings = useLauncher((s) => s.settings);
  const [askUpdate, setAskUpdate] = useState(false);
  const busy = useLauncher(isBusy);
  const isLaunching = task === 'launching';
  const focusPlay = useLauncher((s) => s.focusPlay);
  const playButton = useRef<HTMLButtonElement>(null);

  // A link chose the server: Play waits under the focus, never pressed.
  useEffect(() => {
    if (!focusPlay || !playButton.current) return;
    playButton.current.focus();
    actions().playFocused();
  }, [focusPlay, selected]);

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

  // While offline the kept list says nothing true about who is online.
  const label = offline ? null : onlineLabel(selected, t);
  const item = news[0] ?? null;
  const image = item?.images?.[0];
  const tags = buildTags(selected);

  const play = () => {
    // A mandatory update comes first: the network no longer accepts this version.
    if (update?.mandatory) setAskUpdate(true);
    else void actions().launchSelectedProfile();
  };
  const install = () => {
    setAskUpdate(false);
    void actions().installLauncherUpdate();
  };

  const joining = joinsOnStart(selected, settings);
  const address = joinAddress(selected, settings);
  const toggleJoin = () => {
    if (settings) void actions().saveSettings(withJoinOnStart(settings, selected, !joining));
  };

  let playText = t('main.play');
  if (isLaunching) playText = t('main.launching');
  else if (gameRunning) playText = t('main.playing');

  return (
    <section class="selected-panel" data-testid="selected-panel" aria-label={displayName(selected)}>
      <div class="account-row">
        <button type="button" class="account-btn" onClick={() => onOpen('profile')}>
          <Avatar profile={profile} t={t} size={30} />
          <span>{t('main.profile.title')}</span>
        </button>
        <button type="button" class="pill-btn" disabled={busy} data-testid="sign-out"
          onClick={() => void actions().logout()}>
          <LogoutIcon size={14} /> {t('main.profile.logoutFull')}
        </button>
      </div>

      <FittedTitle text={displayName(selected).toUpperCase()} />
      {(label || tags.length > 0) && (
        <div class="server-facts">
          {label && <OnlineBadge label={label} large />}
          {tags.length > 0 && (
            <ul class="build-tags" aria-label={t('main.build.label')} data-testid="build-tags">
              {tags.map((tag) => <li key={tag}>{tag}</li>)}
            </ul>
          )}
        </div>
      )}

      <ul class="features">
        {featureList(selected, t).map((feature, i) => (
          <li key={i}>{feature}</li>
        ))}
      </ul>

      {!newsUnavailable ? (
        <button type="button" class="news-card" data-testid="news-card"
          style={image ? { backgroundImage: `${NEWS_SHADE}, ${cssUrl(image)}` } : undefined}
          onClick={() => actions().openExternal(newsUrl(item?.id))}>
          <span class="news-label">{t('main.news.label')}</span>
          <strong class="news-title">{item?.title || t('main.news.fallbackTitle')}</strong>
          <span class="news-text">{item?.summary || item?.content || t('main.news.fallbackText')}</span>
        </button>
      ) : (
        <div class="news-spacer" />
      )}

      {update && (
        <div class={`update-banner${update.mandatory ? ' is-mandatory' : ''}`} data-testid="update-banner" role="status">
          <p>
            <strong>{t(update.mandatory ? 'update.requiredTitle' : 'update.availableShort')}</strong>
            <span class="muted"> {update.version}</span>
          </p>
          <button type="button" class="btn btn-secondary btn-small" disabled={busy} onClick={install}>
            {task === 'updating' ? t('settings.update.installing') : t('settings.update.install')}
          </button>
        </div>
      )}

      <button type="button" class="btn btn-play" disabled={busy || gameRunning} data-testid="play" ref={playButton}
        data-state={isLaunching ? 'launching' : gameRunning ? 'playing' : 'ready'} onClick={play}>
        <PlayIcon /> {playText}
      </button>

      <div class="play-destination">
        <p data-testid="play-destination" data-join={address ?? ''}>
          {address ? `${t('main.join.server')} ${address}` : t('main.join.menu')}
        </p>
        {(selected.onlineHost ?? '').trim() !== '' && <Toggle on={joining} label={t('main.join.toggle')} text={t('main.join.toggle')} disabled={busy || !settings}
          onToggle={toggleJoin} />}
      </div>

      <div class="panel-links">
        <button type="button" class="text-btn" onClick={() => onOpen('settings')}>
          <GearIcon size={14} /> {t('main.settings')}
        </button>
        <button type="button" class="text-btn" onClick={() => onOpen('mods')}>
          <PuzzleIcon size={14} /> {t('main.mods.button')}
        </button>
      </div>

      {askUpdate && update && (
        <ConfirmDialog testId="update-dialog" title={t('update.requiredTitle')} closeLabel={chromeLabels(language).closeDialog}
          body={<p>{t('update.requiredBody')} ({update.version})</p>} confirmText={t('settings.update.install')}
          cancelText={t('update.later')} onCancel={() => setAskUpdate(false)} onConfirm={install} />
      )}
    </section>
  );
}
