// A modal dialog: focus moves in on open and back on close, Tab stays inside,
// Escape cancels. Used by the code dialog, the reset confirmation and the
// mandatory-update question.
import type { ComponentChildren, JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { CloseIcon } from './Icons';

let dialogSeq = 0;

interface Props {
  title: string;
  closeLabel: string;
  onCancel(): void;
  describedBy?: string;
  testId?: string;
  /** Where focus goes on open; the first control otherwise. */
  initialFocus?: { current: HTMLElement | null };
  children: ComponentChildren;
}

export function Dialog({ title, closeLabel, onCancel, describedBy, testId, initialFocus, children }: Props) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleId = useRef(`dialog-title-${++dialogSeq}`).current;

  // Runs as the dialog is put in place, before it is painted: once a player
  // can see it, focus is inside and Escape answers, wherever focus is.
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;
  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const first = initialFocus?.current ?? focusables(dialogRef.current)[0];
    first?.focus();
    const onEscape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      cancelRef.current();
    };
    document.addEventListener('keydown', onEscape);
    return () => {
      document.removeEventListener('keydown', onEscape);
      previous?.focus?.();
    };
  }, []);

  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Tab') return;
    const list = focusables(dialogRef.current);
    if (list.length === 0) return;
    const first = list[0]!;
    const last = list[list.length - 1]!;
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div class="modal-backdrop">
      <div class="modal" role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={describedBy}
        ref={dialogRef} onKeyDown={onKeyDown} data-testid={testId}>
        <div class="modal-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="icon-btn" aria-label={closeLabel} onClick={onCancel}>
            <CloseIcon />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

function focusables(root: HTMLElement | null): HTMLElement[] {
  if (!root) return [];
  return Array.from(root.querySelectorAll<HTMLElement>('button:not([disabled]), input:not([disabled])'));
}

interface ConfirmProps {
  title: string;
  body: ComponentChildren;
  confirmText: string;
  cancelText: string;
  closeLabel: string;
  danger?: boolean;
  testId?: string;
  onConfirm(): void;
  onCancel(): void;
}

/** A yes-or-no question; focus starts on the safe answer. */
export function ConfirmDialog({ title, body, confirmText, cancelText, closeLabel, danger, testId, onConfirm, onCancel }: ConfirmProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const bodyId = useRef(`dialog-body-${++dialogSeq}`).current;
  return (
    <Dialog title={title} closeLabel={closeLabel} onCancel={onCancel} describedBy={bodyId} testId={testId} initialFocus={cancelRef}>
      <div id={bodyId} class="modal-copy">{body}</div>
      <div class="modal-actions">
        <button type="button" class="btn btn-ghost" ref={cancelRef} onClick={onCancel}>{cancelText}</button>
        <button type="button" class={`btn ${danger ? 'btn-danger' : 'btn-primary'}`} onClick={onConfirm}>{confirmText}</button>
      </div>
    </Dialog>
  );
}
