// The two-factor code as the player types or pastes it.

export const CODE_LENGTH = 6;

/** Keeps only the digits of what was typed or pasted, at most six. */
export function sanitizeCode(typed: string): string {
  return typed.replace(/\D+/g, '').slice(0, CODE_LENGTH);
}
