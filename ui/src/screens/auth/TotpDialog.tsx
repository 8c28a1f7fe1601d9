import { useEffect, useRef } from 'preact/hooks';
import type { JSX } from 'preact';
import { CloseIcon } from '../../components/Icons';
import type { Translate } from '../../i18n';
import { chromeLabels } from '../../i18n/chrome';
import { sanitizeCode } from '../../lib/patterns';

interface Props {
  t: Translate;
  language: string | null | undefined;
  code: string;
  busy: boolean;
  canConfirm: boolean;
  onCode(code: string): void;
  onCancel(): void;
  onConfirm(): void;
}

export function TotpDialog({ t, language, code, canConfirm, onCode, onCancel, onConfirm }: Props) {
  const inputRef = useRef<HTMLInputElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    inputRef.current?.focus();
    return () => previous?.focus?.();
  }, []);

  // Keep Tab inside the dialog and let Escape close it.
  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onCancel();
      return;
    }
    if (e.key !== 'Tab' || !dialogRef.current) return;
    const focusable = Array.from(
      dialogRef.current.querySelectorAll<HTMLElement>('button:not([disabled]), input:not([disabled])'),
    );
    if (focusable.length === 0) return;
    const first = focusable[0]!;
    const last = focusable[focusable.length - 1]!;
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const digits = sanitizeCode(e.currentTarget.value);
    // Write back at once so that the field never shows what was filtered out.
    e.currentTarget.value = digits;
    onCode(digits);
  };

  return (
    <div class="modal-backdrop">
      <div class="modal" role="dialog" aria-modal="true" aria-labelledby="totp-title" aria-describedby="totp-helper"
        ref={dialogRef} onKeyDown={onKeyDown} data-testid="totp-dialog">
        <div class="modal-head">
          <h2 id="totp-title">{t('auth.totpTitle')}</h2>
          <button type="button" class="icon-btn" aria-label={chromeLabels(language).closeDialog} onClick={onCancel}>
            <CloseIcon />
          </button>
        </div>
        <p id="totp-helper" class="modal-helper">{t('auth.totpHelper')}</p>
        <p class="modal-copy">{t('auth.totpCopy')}</p>
        <form onSubmit={(e) => { e.preventDefault(); if (canConfirm) onConfirm(); }}>
          <input ref={inputRef} class="field code-field" inputMode="numeric" autocomplete="one-time-code" placeholder="000000"
            maxLength={6} value={code} onInput={onInput} aria-label={chromeLabels(language).code} data-testid="totp-code" />
          <div class="modal-actions">
            <button type="button" class="btn btn-ghost" onClick={onCancel}>{t('auth.cancel')}</button>
            <button type="submit" class="btn btn-primary" disabled={!canConfirm}>{t('auth.confirm')}</button>
          </div>
        </form>
      </div>
    </div>
  );
}
