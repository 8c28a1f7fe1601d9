import { useState } from 'preact/hooks';
import { actions, useLauncher } from './app';
import { NoticeToast, ProgressCard } from './components/Toasts';
import { Logo } from './components/Logo';
import { translator } from './i18n';
import { chromeLabels } from './i18n/chrome';
import type { MainPage } from './lib/presence';
import { useRootEffects } from './rootEffects';
import { isCancellable } from './store/operation';
import { AuthScreen } from './screens/auth/AuthScreen';
import { MainScreen } from './screens/main/MainScreen';

export function Root() {
  const [page, setPage] = useState<MainPage>('main');
  useRootEffects(page);
  const isBooting = useLauncher((s) => s.isBooting);
  const session = useLauncher((s) => s.session);
  const progress = useLauncher((s) => s.progress);
  const progressBar = useLauncher((s) => s.progressBar);
  const notice = useLauncher((s) => s.notice);
  const cancellable = useLauncher(isCancellable);
  const cancelling = useLauncher((s) => s.operation.cancelling);
  // Toasts and the progress card follow the saved language, not unsaved edits.
  const language = useLauncher((s) => s.settings?.language);
  const t = translator(language);

  if (isBooting) {
    return (
      <div class="splash" data-testid="splash" role="status">
        <Logo size={64} withWord={false} />
        <p class="splash-text">{t('app.booting')}</p>
        <span class="splash-bar" aria-hidden="true" />
      </div>
    );
  }

  // A notice lies over the screen's lower edge: one coming or going never
  // moves the screen under the player's pointer. The progress card takes a
  // strip of its own below the screen, so that it never lies over a control
  // the player may need during a launch.
  return (
    <div class="app-frame">
      <div class="app-screen">
        {session ? <MainScreen onPageChange={setPage} /> : <AuthScreen />}
        {notice && (
          <div class="notice-layer" data-testid="notice-layer">
            <NoticeToast notice={notice} t={t} dismissLabel={chromeLabels(language).dismiss} onDismiss={() => actions().dismissNotice()} />
          </div>
        )}
      </div>
      {progress && (
        <div class="toast-dock" data-testid="toast-dock">
          <ProgressCard progress={progress} bar={progressBar} t={t} language={language} cancelling={cancelling}
            onCancel={cancellable ? () => void actions().cancelLaunch() : undefined} />
        </div>
      )}
    </div>
  );
}
