// The Vellora mark: a faceted "V" crystal with the word mark beside it.
let gradientSeq = 0;

export function Logo({ size = 28, withWord = true, label = 'Vellora' }: { size?: number; withWord?: boolean; label?: string }) {
  const id = `vl-grad-${++gradientSeq}`;
  return (
    <span class="logo" role="img" aria-label={label}>
      <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
        <defs>
          <linearGradient id={id} x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stop-color="#b22dff" />
            <stop offset="0.55" stop-color="#6f37ff" />
            <stop offset="1" stop-color="#4d5fff" />
          </linearGradient>
        </defs>
        <path d="M3 5h8l5 13 5-13h8L19.5 28h-7z" fill={`url(#${id})`} />
        <path d="M11 5l5 13 5-13" fill="none" stroke="#f5f1ff" stroke-opacity="0.55" stroke-width="1.2" />
        <path d="M16 18l-3.5 10h7z" fill="#f5f1ff" fill-opacity="0.18" />
      </svg>
      {withWord && <span class="logo-word" aria-hidden="true">VELLORA</span>}
    </span>
  );
}
