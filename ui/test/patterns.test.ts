import { describe, expect, it } from 'vitest';
import { fieldMarks, isSecondFactorError, sanitizeCode, shouldAskForCode } from '../src/lib/patterns';

describe('sign-in error patterns', () => {
  // [text, suppresses the notice (store), opens the code dialog (screen)]
  it.each([
    ['TOTP_REQUIRED', true, true],
    ['totp_required', true, true],
    ['Invalid TOTP code', true, true],
    ['2FA is enabled', true, true],
    ['Two-Factor authentication needed', true, true],
    ['Use your Authenticator app', true, true],
    ['Login failed', true, true],
    ['Неверный код подтверждения', false, true],
    ['ВВЕДИТЕ КОД', false, true],
    ['Invalid password', false, false],
    ['Пользователь не найден', false, false],
    ['', false, false],
  ])('%j → notice-free %s, dialog %s', (text, noticeFree, dialog) => {
    expect(isSecondFactorError(text)).toBe(noticeFree);
    expect(shouldAskForCode(text)).toBe(dialog);
  });
});

describe('field marking', () => {
  it.each([
    ['Invalid password', { login: false, password: true, email: false }],
    ['Email already used', { login: false, password: false, email: true }],
    ['Неверный логин или пароль', { login: true, password: true, email: false }],
    ['Почта уже занята', { login: false, password: false, email: true }],
    ['LOGIN taken', { login: true, password: false, email: false }],
    [null, { login: false, password: false, email: false }],
  ])('%j', (error, marks) => {
    expect(fieldMarks(error)).toEqual(marks);
  });
});

describe('code input', () => {
  it.each([
    ['12a34-56789', '123456'],
    ['12345', '12345'],
    [' 9 8 7 ', '987'],
    ['abc', ''],
  ])('%j keeps %j', (typed, kept) => {
    expect(sanitizeCode(typed)).toBe(kept);
  });
});
