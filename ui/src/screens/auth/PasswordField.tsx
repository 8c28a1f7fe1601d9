import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import type { Translate } from '../../i18n';

interface Props {
  t: Translate;
  name: string;
  value: string;
  placeholder: string;
  autocomplete: string;
  invalid: boolean;
  onInput(e: JSX.TargetedEvent<HTMLInputElement>): void;
}

/** A password input with a button that shows what was typed. */
export function PasswordField({ t, name, value, placeholder, autocomplete, invalid, onInput }: Props) {
  const [shown, setShown] = useState(false);
  const toggleLabel = t(shown ? 'auth.hidePassword' : 'auth.showPassword');
  return (
    <div class="password-field">
      <input class={`field${invalid ? ' is-invalid' : ''}`} aria-invalid={invalid ? true : undefined} name={name}
        type={shown ? 'text' : 'password'} autocomplete={autocomplete} value={value} placeholder={placeholder}
        aria-label={placeholder} onInput={onInput} />
      <button type="button" class="reveal-btn" aria-label={toggleLabel} title={toggleLabel} aria-pressed={shown}
        onClick={() => setShown((on) => !on)} data-testid={`reveal-${name}`}>
        {shown ? <EyeOffIcon /> : <EyeIcon />}
      </button>
    </div>
  );
}

const EyeIcon = () => (
  <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
    stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">
    <path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" /><circle cx="12" cy="12" r="3" />
  </svg>
);
const EyeOffIcon = () => (
  <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
    stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">
    <path d="M3 3l18 18M10.6 5.1A10.7 10.7 0 0 1 12 5c6.4 0 10 7 10 7a17 17 0 0 1-3.2 4.1M6.6 6.6C3.9 8.4 2 12 2 12s3.6 7 10 7c1.8 0 3.4-.5 4.8-1.3M9.9 9.9a3 3 0 0 0 4.2 4.2" />
  </svg>
);
