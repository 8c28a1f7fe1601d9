// What the player reads for a core error. The core answers with its own
// (English, technical) outermost message; kinds the player can act on map to
// a sentence in the UI language, anything else is shown as it came. The raw
// text always goes to the debug lines.
import type { StringKey, Translate } from '../i18n';

export const CANCELLED = 'cancelled';

const KINDS: [RegExp, StringKey][] = [
  [/^cancelled$/i, 'error.cancelled'],
  [/sha256 mismatch|hash mismatch|does not match its checksum/i, 'error.integrity'],
  [/no space left|read-only file system|permission denied|failed to create .*director|failed to write/i, 'error.disk'],
  [/status[ =]?[45]\d\d\b|http status [45]\d\d/i, 'error.server'],
  [
    /request failed|couldn't connect|could not connect|failed to connect|connection refused|timed out|timeout|could not resolve|resolve host|operation too slow|network is unreachable|connection reset|read response body failed/i,
    'error.network',
  ],
  [/\bjava\b/i, 'error.java'],
];

/** The string key of a known error kind, or null. */
export function errorKind(text: string): StringKey | null {
  for (const [pattern, key] of KINDS) if (pattern.test(text)) return key;
  return null;
}

/** The sentence for a known kind in the UI language, else the text itself. */
export function playerErrorText(text: string, t: Translate): string {
  const key = errorKind(text);
  return key ? t(key) : text;
}

export const isCancelled = (text: string) => text.trim().toLowerCase() === CANCELLED;
