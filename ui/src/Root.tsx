import { useState } from 'preact/hooks';
import { useLauncher } from './app';
import { NoticeToast, ProgressCard } from './components/Toasts';
import { Logo } from './components/Logo';
import { translator } from './i18n';
import type { MainPage } from './lib/presence';
import { useRootEffects } from './rootEffects';
import { AuthScreen } from './screens/auth/AuthScreen';
import { MainScreen } from './screens/main/MainScreen';

export function Root() {
  const [page, setPage] = useState<MainPage>('main');
  useRootEffects(page);
  const isBooting = useLauncher((s) => s.isBooting);
  const session = useLauncher((s) => s.session);
  const progress = useLauncher((s) => s.progress);
  const notice = useLauncher((s) => s.notice);
  // Toasts and the progress card follow the saved language, not unsaved edits.
  const t = translator(useLauncher((s) => s.settings?.language));

  if (isBooting) {
    return (
      <div class="splash" data-testid="splash" role="status">
        <Logo size={64} withWord={false} />
        <p class="splash-text">{t('app.booting')}</p>
        <span class="splash-bar" aria-hidden="true" />
      </div>
    );
  }

  return (
    <>
      {(progress || notice) && (
        <div class="toast-stack">
          {progress && <ProgressCard progress={progress} t={t} />}
          {notice && <NoticeToast notice={notice} t={t} />}
        </div>
      )}
      {session ? <MainScreen onPageChange={setPage} /> : <AuthScreen />}
    </>
  );
}
