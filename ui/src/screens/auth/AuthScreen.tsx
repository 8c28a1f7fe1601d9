import { useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { actions, useLauncher } from '../../app';
import type { AuthPayload, RegisterPayload } from '../../bridge/records';
import { Logo } from '../../components/Logo';
import { TitleBar } from '../../components/TitleBar';
import { useDocumentLanguage } from '../../components/useDocumentLanguage';
import { translator } from '../../i18n';
import { errorText } from '../../lib/format';
import { fieldMarks, shouldAskForCode } from '../../lib/patterns';
import artwork from '../../assets/auth-art.svg';
import { TotpDialog } from './TotpDialog';

type Mode = 'login' | 'register';

const EMPTY_LOGIN: AuthPayload = { login: '', password: '', remember: true };
const EMPTY_REGISTER: RegisterPayload = { login: '', email: '', password: '', confirmPassword: '' };

export function AuthScreen() {
  const language = useLauncher((s) => s.settings?.language);
  const isAuthLoading = useLauncher((s) => s.isAuthLoading);
  const error = useLauncher((s) => s.error);
  const t = translator(language);
  useDocumentLanguage(language);

  const [mode, setMode] = useState<Mode>('login');
  const [loginForm, setLoginForm] = useState<AuthPayload>(EMPTY_LOGIN);
  const [registerForm, setRegisterForm] = useState<RegisterPayload>(EMPTY_REGISTER);
  const [pending, setPending] = useState<AuthPayload | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [code, setCode] = useState('');

  const marks = fieldMarks(error);
  const invalid = (on: boolean) => (on ? { class: 'field is-invalid', 'aria-invalid': true as const } : { class: 'field' });

  const submitLogin = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = loginForm;
    try {
      await actions().login(form);
    } catch (reason) {
      const text = errorText(reason, t('auth.errorFallback'));
      if (shouldAskForCode(text)) {
        setPending({ login: form.login, password: form.password, remember: form.remember });
        setCode('');
        setDialogOpen(true);
      }
    }
  };

  const submitRegister = (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    void actions().register(registerForm);
  };

  const closeDialog = () => {
    setDialogOpen(false);
    setPending(null);
    setCode('');
  };

  const confirmCode = async () => {
    if (!pending) return;
    try {
      await actions().login({ ...pending, totpCode: code });
      closeDialog();
    } catch {
      // The dialog stays open with its code; the store shows what went wrong.
    }
  };

  const loginField = (key: keyof AuthPayload) => (e: JSX.TargetedEvent<HTMLInputElement>) =>
    setLoginForm((f) => ({ ...f, [key]: e.currentTarget.value }));
  const registerField = (key: keyof RegisterPayload) => (e: JSX.TargetedEvent<HTMLInputElement>) =>
    setRegisterForm((f) => ({ ...f, [key]: e.currentTarget.value }));

  return (
    <div class="screen auth-screen" data-testid="auth-screen">
      <TitleBar language={language} dimmed>
        <Logo size={22} />
      </TitleBar>
      <div class="auth-body">
        <div class="auth-art">
          <img src={artwork} alt={t('auth.artworkAlt')} width={520} height={560} />
        </div>
        <main class="auth-card">
          <Logo size={44} />
          <div class="mode-switch" role="group">
            <button type="button" class={`mode-btn${mode === 'login' ? ' is-active' : ''}`} aria-pressed={mode === 'login'}
              onClick={() => setMode('login')}>{t('auth.loginTab')}</button>
            <button type="button" class={`mode-btn${mode === 'register' ? ' is-active' : ''}`} aria-pressed={mode === 'register'}
              onClick={() => setMode('register')}>{t('auth.registerTab')}</button>
          </div>

          {mode === 'login' ? (
            <form class="auth-form" onSubmit={submitLogin} data-testid="login-form">
              <input {...invalid(marks.login)} name="login" autocomplete="username" value={loginForm.login}
                placeholder={t('auth.loginPlaceholder')} aria-label={t('auth.loginPlaceholder')} onInput={loginField('login')} />
              <input {...invalid(marks.password)} name="password" type="password" autocomplete="current-password"
                value={loginForm.password} placeholder={t('auth.passwordPlaceholder')} aria-label={t('auth.passwordPlaceholder')}
                onInput={loginField('password')} />
              <button type="submit" class="btn btn-primary" disabled={isAuthLoading}>
                {isAuthLoading ? t('auth.loginLoading') : t('auth.loginSubmit')}
              </button>
              <button type="button" class="btn btn-ghost" onClick={() => setMode('register')}>{t('auth.goRegister')}</button>
            </form>
          ) : (
            <form class="auth-form" onSubmit={submitRegister} data-testid="register-form">
              <input {...invalid(marks.login)} name="login" autocomplete="username" value={registerForm.login}
                placeholder={t('auth.registerLoginPlaceholder')} aria-label={t('auth.registerLoginPlaceholder')}
                onInput={registerField('login')} />
              <input {...invalid(marks.email)} name="email" type="email" autocomplete="email" value={registerForm.email}
                placeholder={t('auth.registerEmailPlaceholder')} aria-label={t('auth.registerEmailPlaceholder')}
                onInput={registerField('email')} />
              <input {...invalid(marks.password)} name="password" type="password" autocomplete="new-password"
                value={registerForm.password} placeholder={t('auth.registerPasswordPlaceholder')}
                aria-label={t('auth.registerPasswordPlaceholder')} onInput={registerField('password')} />
              <input {...invalid(marks.password)} name="confirmPassword" type="password" autocomplete="new-password"
                value={registerForm.confirmPassword} placeholder={t('auth.registerConfirmPlaceholder')}
                aria-label={t('auth.registerConfirmPlaceholder')} onInput={registerField('confirmPassword')} />
              <button type="submit" class="btn btn-primary" disabled={isAuthLoading}>
                {isAuthLoading ? t('auth.registerLoading') : t('auth.registerSubmit')}
              </button>
              <button type="button" class="btn btn-ghost" onClick={() => setMode('login')}>{t('auth.haveAccount')}</button>
            </form>
          )}
        </main>
      </div>
      {dialogOpen && (
        <TotpDialog t={t} language={language} code={code} onCode={setCode} busy={isAuthLoading}
          canConfirm={!isAuthLoading && code.length === 6 && pending !== null} onCancel={closeDialog} onConfirm={confirmCode} />
      )}
    </div>
  );
}
