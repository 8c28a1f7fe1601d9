import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { EyeIcon, EyeOffIcon } from '../../components/Icons';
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
        {shown ? <EyeOffIcon size={18} /> : <EyeIcon size={18} />}
      </button>
    </div>
  );
}
