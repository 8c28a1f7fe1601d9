import type { OnlineLabel } from '../../lib/servers';

export function OnlineBadge({ label, large }: { label: OnlineLabel; large?: boolean }) {
  return (
    <span class={`online online--${label.kind}${large ? ' online--large' : ''}`} data-testid="online-label">
      <span class="online-dot" aria-hidden="true" />
      {label.text}
    </span>
  );
}
