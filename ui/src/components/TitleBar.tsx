import type { ComponentChildren, JSX } from 'preact';
import { actions, useLauncher } from '../app';
import { chromeLabels } from '../i18n/chrome';
import { CloseIcon, MinimizeIcon } from './Icons';

// Presses on controls must keep their own meaning; only the bare bar moves the window.
const NOT_A_DRAG_HANDLE = 'button, input, a, label, textarea, select, [role="listbox"]';

export function startDragFrom(event: JSX.TargetedMouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (target?.closest(NOT_A_DRAG_HANDLE)) return;
  void actions().windowCommand('drag');
}

export function TitleBar({ language, dimmed, children }: { language: string | null | undefined; dimmed?: boolean; children?: ComponentChildren }) {
  const labels = chromeLabels(language);
  // Under the system's frame its own buttons minimise and close the window.
  const native = useLauncher((s) => s.nativeFrame);
  return (
    <header class={`titlebar${dimmed ? ' titlebar--dimmed' : ''}`} onMouseDown={startDragFrom} data-testid="titlebar">
      <div class="titlebar-content">{children}</div>
      {!native && <div class="titlebar-window">
        <button type="button" class="icon-btn" aria-label={labels.minimize} title={labels.minimize}
          onClick={() => void actions().windowCommand('minimize')}>
          <MinimizeIcon />
        </button>
        <button type="button" class="icon-btn icon-btn--close" aria-label={labels.close} title={labels.close}
          onClick={() => void actions().windowCommand('close')}>
          <CloseIcon />
        </button>
      </div>}
    </header>
  );
}
