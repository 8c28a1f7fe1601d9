// The download speed limit as the settings screen edits it: MB/s typed as
// text (a comma or a point before the decimals), empty for no limit.

export const MIN_SPEED_LIMIT = 0.1;
export const MAX_SPEED_LIMIT = 1000;

export type SpeedLimitInput = { ok: true; value: number | null } | { ok: false };

/** The limit a field's text stands for: null when empty, refused outside 0.1–1000 or when not a number. */
export function parseSpeedLimit(text: string): SpeedLimitInput {
  const trimmed = text.trim();
  if (trimmed === '') return { ok: true, value: null };
  if (!/^\d+([.,]\d*)?$|^[.,]\d+$/.test(trimmed)) return { ok: false };
  const value = Number(trimmed.replace(',', '.'));
  if (!Number.isFinite(value) || value < MIN_SPEED_LIMIT || value > MAX_SPEED_LIMIT) return { ok: false };
  return { ok: true, value };
}

/** The field's text for a saved limit, in the language's decimal mark. */
export function speedLimitText(value: number | null | undefined, language: string): string {
  if (value == null) return '';
  const text = String(value);
  return language === 'en' ? text : text.replace('.', ',');
}
