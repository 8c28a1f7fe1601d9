import { useEffect, useState } from 'preact/hooks';
import { actions, useLauncher } from '../../app';
import type { LauncherSettings } from '../../bridge/records';
import { DiscordIcon, HelpIcon, TelegramIcon } from '../../components/Icons';
import { Logo } from '../../components/Logo';
import { startDragFrom, TitleBar } from '../../components/TitleBar';
import { DISCORD_URL, HELP_URL, TELEGRAM_URL } from '../../config';
import { useDocumentLanguage } from '../../components/useDocumentLanguage';
import { translator } from '../../i18n';
import { chromeLabels } from '../../i18n/chrome';
import type { MainPage } from '../../lib/presence';
import { ModsPage } from '../mods/ModsPage';
import { SettingsPage } from '../settings/SettingsPage';
import { useSettingsPage } from '../settings/useSettingsPage';
import { ProfilePage } from './ProfilePage';
import { SelectedPanel } from './SelectedPanel';
import { ServerList } from './ServerList';

export function MainScreen({ onPageChange }: { onPageChange(page: MainPage): void }) {
  const settings = useLauncher((s) => s.settings);
  if (!settings) {
    return (
      <div class="screen main-screen main-screen--waiting">
        <h1 class="splash-text">{translator(null)('app.booting')}</h1>
      </div>
    );
  }
  return <MainScreenWithSettings settings={settings} onPageChange={onPageChange} />;
}

function MainScreenWithSettings({ settings, onPageChange }: { settings: LauncherSettings; onPageChange(page: MainPage): void }) {
  const settingsPage = useSettingsPage(settings);
  const [page, setPageState] = useState<MainPage>('main');
  // Every page of this screen speaks the working copy's language, so a
  // language choice shows at once, before it is saved.
  const language = settingsPage.draft.language;
  const t = translator(language);
  useDocumentLanguage(language);
  const labels = chromeLabels(language);

  const setPage = (next: MainPage) => {
    if (page === 'settings' && next !== 'settings') settingsPage.lockDebug();
    setPageState(next);
  };

  useEffect(() => onPageChange(page), [page]);

  // A link's server is shown on the main page, where its Play button is.
  const focusPlay = useLauncher((s) => s.focusPlay);
  useEffect(() => {
    if (focusPlay && page !== 'main') setPage('main');
  }, [focusPlay]);

  return (
    <div class="screen main-screen" data-page={page} data-testid="main-screen">
      <TitleBar language={language}>
        {/* The bar itself starts the drag; a handler here too would start a second one. */}
        <div class="brand-drag">
          <Logo size={24} />
        </div>
        <nav class="community" aria-label="Vellora">
          <a class="icon-btn community-btn" href={TELEGRAM_URL} aria-label={labels.telegram} title={labels.telegram}
            onClick={(e) => { e.preventDefault(); actions().openExternal(TELEGRAM_URL); }}>
            <TelegramIcon />
          </a>
          <a class="icon-btn community-btn" href={DISCORD_URL} aria-label={labels.discord} title={labels.discord}
            onClick={(e) => { e.preventDefault(); actions().openExternal(DISCORD_URL); }}>
            <DiscordIcon />
          </a>
          <button type="button" class="pill-btn" onClick={() => actions().openExternal(HELP_URL)}>
            <HelpIcon size={14} /> {t('main.help')}
          </button>
        </nav>
      </TitleBar>

      {page === 'main' && (
        <main class="main-layout">
          <ServerList t={t} labels={labels} />
          <SelectedPanel t={t} language={language} onOpen={setPage} />
          <div class="corner-logo" onMouseDown={startDragFrom} aria-hidden="true">
            <Logo size={18} withWord={false} />
          </div>
        </main>
      )}
      {page === 'profile' && <ProfilePage t={t} onBack={() => setPage('main')} onLogout={() => void actions().logout()} />}
      {page === 'settings' && <SettingsPage t={t} state={settingsPage} onClose={() => setPage('main')} />}
      {page === 'mods' && <ModsPage t={t} language={language} onBack={() => setPage('main')} />}
    </div>
  );
}
