import { useEffect, useRef } from 'preact/hooks';
import type { JSX } from 'preact';
import { Dialog } from '../../components/Dialog';
import type { Translate } from '../../i18n';
import { chromeLabels } from '../../i18n/chrome';
import { CODE_LENGTH, sanitizeCode } from '../../lib/patterns';

interface Props {
  t: Translate;
  language: string | null | undefined;
  code: string;
  busy: boolean;
  canConfirm: boolean;
  /** Why the last code was refused, shown inside the dialog (the notices sit behind it). */
  error: string | null;
  onCode(code: string): void;
  onCancel(): void;
  onConfirm(code: string): void;
}

export function TotpDialog({ t, language, code, busy, canConfirm, error, onCode, onCancel, onConfirm }: Props) {
  const inputRef = useRef<HTMLInputElement>(null);
  const labels = chromeLabels(language);

  // A refused code is cleared: the next one is typed into an empty field.
  useEffect(() => {
    if (error) inputRef.current?.focus();
  }, [error]);

  // No maxLength: a pasted "123 456" must reach the filter whole, not cut to "123 4".
  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const digits = sanitizeCode(e.currentTarget.value);
    // Write back at once so that the field never shows what was filtered out.
    e.currentTarget.value = digits;
    onCode(digits);
    // The sixth digit is the last thing to do: send it.
    if (digits.length === CODE_LENGTH && code.length < CODE_LENGTH && !busy) onConfirm(digits);
  };

  return (
    <Dialog title={t('auth.totpTitle')} closeLabel={labels.closeDialog} onCancel={onCancel} describedBy="totp-helper"
      testId="totp-dialog" initialFocus={inputRef}>
      <p id="totp-helper" class="modal-helper">{t('auth.totpHelper')}</p>
      <p class="modal-copy">{t('auth.totpCopy')}</p>
      <form onSubmit={(e) => { e.preventDefault(); if (canConfirm) onConfirm(code); }}>
        <input ref={inputRef} class={`field code-field${error ? ' is-invalid' : ''}`} inputMode="numeric"
          autocomplete="one-time-code" placeholder="000000" value={code} onInput={onInput} aria-label={labels.code}
          aria-invalid={error ? true : undefined} aria-describedby={error ? 'totp-error' : undefined} data-testid="totp-code" />
        {error && <p id="totp-error" class="form-error" role="alert" data-testid="totp-error">{error}</p>}
        <div class="modal-actions">
          <button type="button" class="btn btn-ghost" onClick={onCancel}>{t('auth.cancel')}</button>
          <button type="submit" class="btn btn-primary" disabled={!canConfirm}>{t('auth.confirm')}</button>
        </div>
      </form>
    </Dialog>
  );
}
