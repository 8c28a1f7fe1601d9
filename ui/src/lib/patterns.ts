// Text patterns over error texts from the account service. The service's
// wording is not fixed, so these look for telling words in any letter case.

/** A sign-in error that only asks for a second factor: no notice for it. */
const SECOND_FACTOR_NOTICE_FREE = /TOTP_REQUIRED|totp|2fa|two-factor|authenticator|login failed/i;

/** A sign-in error after which the code dialog opens. */
const ASKS_FOR_CODE = /totp|2fa|two-factor|authenticator|код|login failed|TOTP_REQUIRED|totp_required/i;

export function isSecondFactorError(text: string): boolean {
  return SECOND_FACTOR_NOTICE_FREE.test(text);
}

export function shouldAskForCode(text: string): boolean {
  return ASKS_FOR_CODE.test(text);
}

export interface FieldMarks {
  login: boolean;
  password: boolean;
  email: boolean;
}

/** Which inputs an error text points at; only their look changes. */
export function fieldMarks(error: string | null | undefined): FieldMarks {
  const text = (error ?? '').toLowerCase();
  return {
    login: text.includes('логин') || text.includes('login'),
    password: text.includes('парол') || text.includes('password'),
    email: text.includes('email') || text.includes('почт'),
  };
}

export const CODE_LENGTH = 6;

/** Keeps only the digits of what was typed or pasted, at most six. */
export function sanitizeCode(typed: string): string {
  return typed.replace(/\D+/g, '').slice(0, CODE_LENGTH);
}
