import { useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { actions, useLauncher } from '../../app';
import type { AuthPayload, RegisterPayload } from '../../bridge/records';
import { Logo } from '../../components/Logo';
import { TitleBar } from '../../components/TitleBar';
import { useDocumentLanguage } from '../../components/useDocumentLanguage';
import { LANGUAGES, resolveLanguage, translator } from '../../i18n';
import { asksForCode, credentialsRefused, isSecondFactor, presentError } from '../../lib/errors';
import { CODE_LENGTH } from '../../lib/patterns';
import { PasswordField } from './PasswordField';
import artwork from '../../assets/auth-art.svg';
import { TotpDialog } from './TotpDialog';

type Mode = 'login' | 'register';

const EMPTY_LOGIN: AuthPayload = { login: '', password: '', remember: true };
const EMPTY_REGISTER: RegisterPayload = { login: '', email: '', password: '', confirmPassword: '' };

export function AuthScreen() {
  const settings = useLauncher((s) => s.settings);
  const language = settings?.language;
  const isAuthLoading = useLauncher((s) => s.isAuthLoading);
  const error = useLauncher((s) => s.error);
  const bootFailed = useLauncher((s) => s.bootFailed);
  const t = translator(language);
  useDocumentLanguage(language);

  const [mode, setMode] = useState<Mode>('login');
  const [loginForm, setLoginForm] = useState<AuthPayload>(EMPTY_LOGIN);
  const [registerForm, setRegisterForm] = useState<RegisterPayload>(EMPTY_REGISTER);
  const [pending, setPending] = useState<AuthPayload | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [code, setCode] = useState('');
  const [codeError, setCodeError] = useState<string | null>(null);

  // A refused login and password pair marks both fields; only their look changes.
  const refused = credentialsRefused(error);
  const invalid = (on: boolean) => (on ? { class: 'field is-invalid', 'aria-invalid': true as const } : { class: 'field' });

  const submitLogin = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = loginForm;
    const result = await actions().login(form);
    if (!result.ok && asksForCode(result.error)) {
      setPending({ login: form.login, password: form.password, remember: form.remember });
      setCode('');
      setCodeError(null);
      setDialogOpen(true);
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
    setCodeError(null);
  };

  const confirmCode = async (value: string) => {
    if (!pending || value.length !== CODE_LENGTH || isAuthLoading) return;
    setCodeError(null);
    const result = await actions().login({ ...pending, totpCode: value });
    if (result.ok) {
      closeDialog();
      return;
    }
    // The dialog stays open and says why; a second-factor refusal (which gets
    // no notice) reads as a refused code.
    setCodeError(isSecondFactor(result.error) ? t('auth.totpInvalid') : presentError(result.error, t, { serverWords: true }));
    setCode('');
  };

  // Chosen before sign-in, kept like any other setting.
  const chooseLanguage = (code: string) => {
    if (settings && settings.language !== code) void actions().saveSettings({ ...settings, language: code });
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
      <main class="auth-body">
        <div class="auth-art">
          <img src={artwork} alt={t('auth.artworkAlt')} width={520} height={560} />
        </div>
        <section class="auth-card" aria-labelledby="auth-heading">
          <h1 id="auth-heading" class="sr-only">{t(mode === 'login' ? 'auth.loginTab' : 'auth.registerTab')}</h1>
          {settings && (
            <div class="auth-languages" role="group" aria-label={t('settings.language.label')} data-testid="auth-languages">
              {LANGUAGES.map(({ code, name, short }) => (
                // The short code is what shows; the language's own name is what is read.
                <button key={code} type="button" lang={code}
                  aria-pressed={resolveLanguage(language) === code} onClick={() => chooseLanguage(code)}>
                  <span aria-hidden="true">{short}</span>
                  <span class="sr-only">{name}</span>
                </button>
              ))}
            </div>
          )}
          <Logo size={44} />
          {bootFailed && (
            <div class="boot-error" role="alert" data-testid="boot-error">
              <p>
                <strong>{t('app.bootFailed')}</strong>
                <span class="muted">{error && presentError(error, t)}</span>
              </p>
              <button type="button" class="btn btn-secondary btn-small" onClick={() => void actions().bootstrap()}>
                {t('common.retry')}
              </button>
            </div>
          )}
          <div class="mode-switch" role="group">
            <button type="button" class={`mode-btn${mode === 'login' ? ' is-active' : ''}`} aria-pressed={mode === 'login'}
              onClick={() => setMode('login')}>{t('auth.loginTab')}</button>
            <button type="button" class={`mode-btn${mode === 'register' ? ' is-active' : ''}`} aria-pressed={mode === 'register'}
              onClick={() => setMode('register')}>{t('auth.registerTab')}</button>
          </div>

          {mode === 'login' ? (
            <form class="auth-form" onSubmit={submitLogin} data-testid="login-form">
              <input {...invalid(refused)} name="login" autocomplete="username" value={loginForm.login}
                placeholder={t('auth.loginPlaceholder')} aria-label={t('auth.loginPlaceholder')} onInput={loginField('login')} />
              <PasswordField t={t} invalid={refused} name="password" autocomplete="current-password"
                value={loginForm.password} placeholder={t('auth.passwordPlaceholder')} onInput={loginField('password')} />
              <button type="submit" class="btn btn-primary" disabled={isAuthLoading}>
                {isAuthLoading ? t('auth.loginLoading') : t('auth.loginSubmit')}
              </button>
              <button type="button" class="btn btn-ghost" onClick={() => setMode('register')}>{t('auth.goRegister')}</button>
            </form>
          ) : (
            // The account service checks the form; the browser's own checks would
            // answer in the system's language instead of the launcher's.
            <form class="auth-form" onSubmit={submitRegister} data-testid="register-form" noValidate>
              <input {...invalid(refused)} name="login" autocomplete="username" value={registerForm.login}
                placeholder={t('auth.registerLoginPlaceholder')} aria-label={t('auth.registerLoginPlaceholder')}
                onInput={registerField('login')} />
              <input class="field" name="email" type="email" autocomplete="email" value={registerForm.email}
                placeholder={t('auth.registerEmailPlaceholder')} aria-label={t('auth.registerEmailPlaceholder')}
                onInput={registerField('email')} />
              <PasswordField t={t} invalid={refused} name="password" autocomplete="new-password"
                value={registerForm.password} placeholder={t('auth.registerPasswordPlaceholder')}
                onInput={registerField('password')} />
              <PasswordField t={t} invalid={refused} name="confirmPassword" autocomplete="new-password"
                value={registerForm.confirmPassword} placeholder={t('auth.registerConfirmPlaceholder')}
                onInput={registerField('confirmPassword')} />
              <button type="submit" class="btn btn-primary" disabled={isAuthLoading}>
                {isAuthLoading ? t('auth.registerLoading') : t('auth.registerSubmit')}
              </button>
              <button type="button" class="btn btn-ghost" onClick={() => setMode('login')}>{t('auth.haveAccount')}</button>
            </form>
          )}
        </section>
      </main>
      {dialogOpen && (
        <TotpDialog t={t} language={language} code={code} onCode={setCode} busy={isAuthLoading} error={codeError}
          canConfirm={!isAuthLoading && code.length === CODE_LENGTH && pending !== null} onCancel={closeDialog}
          onConfirm={(value) => void confirmCode(value)} />
      )}
    </div>
  );
}
