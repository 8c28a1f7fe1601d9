// An on/off switch with its state written beside it.
export function Toggle({ on, text, label, disabled, onToggle }: {
  on: boolean; text: string; label: string; disabled?: boolean; onToggle(): void;
}) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} class={`toggle${on ? ' is-on' : ''}`}
      disabled={disabled} onClick={onToggle}>
      <span class="toggle-track" aria-hidden="true"><span class="toggle-thumb" /></span>
      <span class="toggle-text">{text}</span>
    </button>
  );
}
