import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { bridge } from '../../app';
import type { DebugConsoleSync } from '../../bridge/records';
import { Logo } from '../../components/Logo';
import { useDocumentLanguage } from '../../components/useDocumentLanguage';
import { translator } from '../../i18n';

export const DEBUG_VIEW_LINE_LIMIT = 200;
const FOLLOW_SLACK_PX = 24;

const INITIAL: DebugConsoleSync = { lines: [], language: 'ru', selectedProfileName: null, isLaunching: false, gameRunning: false };

/** The second window: a read-only mirror of the main window's debug lines. */
export function DebugConsoleView() {
  const [state, setState] = useState<DebugConsoleSync>(INITIAL);
  const t = translator(state.language);
  useDocumentLanguage(state.language);
  const listRef = useRef<HTMLOListElement>(null);

  useEffect(() => bridge.onDebugConsoleSync(setState), []);

  useEffect(() => {
    document.title = `Vellora ${t('debug.windowTitle')}`;
  }, [state.language]);

  const lines = state.lines.slice(-DEBUG_VIEW_LINE_LIMIT);

  // Follow the newest line unless the reader scrolled up. Whether to follow is
  // decided when the reader scrolls, not from where the list is after new
  // lines arrived: a list that has just grown (or just appeared) is never
  // "near the end" by position, yet it was being followed.
  const follow = useRef(true);
  const onScroll = () => {
    const list = listRef.current;
    if (list) follow.current = list.scrollHeight - list.scrollTop - list.clientHeight < FOLLOW_SLACK_PX;
  };
  useLayoutEffect(() => {
    const list = listRef.current;
    if (list && follow.current) list.scrollTop = list.scrollHeight;
  }, [state.lines]);

  return (
    <main class="debug-console" data-testid="debug-console">
      <header class="debug-head">
        <Logo size={26} withWord={false} />
        <div>
          <p class="eyebrow">{t('debug.windowLabel')}</p>
          <h1>{t('debug.windowTitle')}</h1>
          <p class="muted">{t('debug.windowSubtitle')}</p>
        </div>
        <div class="debug-meta">
          <span class="badge" data-testid="debug-profile">{state.selectedProfileName ?? t('debug.noProfile')}</span>
          <span class={`badge${state.isLaunching || state.gameRunning ? ' badge--live' : ''}`} data-testid="debug-status">
            {state.isLaunching ? t('debug.statusLaunching') : state.gameRunning ? t('debug.statusPlaying') : t('debug.statusIdle')}
          </span>
        </div>
      </header>
      {lines.length === 0 ? (
        <p class="debug-empty">{t('debug.empty')}</p>
      ) : (
        // Not a live region: a screen reader would read every new line aloud.
        <ol class="debug-lines" ref={listRef} onScroll={onScroll} tabIndex={0} aria-label={t('debug.windowTitle')}
          data-testid="debug-lines">
          {lines.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ol>
      )}
    </main>
  );
}
