import { describe, expect, it } from 'vitest';
import { ERROR_KINDS, type CommandError, type ErrorKind } from '../src/bridge/commandError';
import { translator, type Language } from '../src/i18n';
import { asksForCode, credentialsRefused, isCancelled, isSecondFactor, presentError, presentFailure } from '../src/lib/errors';

const LANGUAGES: Language[] = ['ru', 'uk', 'en'];
/** Kinds the UI has no words of its own for: the core's (or the server's) text is shown. */
const TEXT_KINDS: ErrorKind[] = ['internal'];
const RAW = 'request failed for http://127.0.0.1:9/m.json: Failed to connect';
const cyrillic = /[а-яіїєґ]/i;

describe('presenter', () => {
  const cases = ERROR_KINDS.filter((k) => !TEXT_KINDS.includes(k)).flatMap((kind) => LANGUAGES.map((lang) => [kind, lang] as const));

  it.each(cases)('%s in %s reads as a sentence of the UI, not the core text', (kind, lang) => {
    const sentence = presentError({ kind, text: RAW }, translator(lang));
    expect(sentence.trim()).not.toBe('');
    expect(sentence).not.toContain(RAW);
    // The sentence is in the UI language, not the Russian one it falls back to.
    expect(cyrillic.test(sentence)).toBe(lang !== 'en');
    if (lang !== 'ru') expect(sentence).not.toBe(presentError({ kind, text: RAW }, translator('ru')));
  });

  it('says something different for each kind the player can act on differently', () => {
    const ru = translator('ru');
    const sentences = ERROR_KINDS.filter((k) => !TEXT_KINDS.includes(k) && k !== 'http.status').map((kind) =>
      presentError({ kind, text: RAW }, ru),
    );
    expect(new Set(sentences).size).toBe(sentences.length);
  });

  it.each(LANGUAGES)('shows the core text for an internal error in %s', (lang) => {
    expect(presentError({ kind: 'internal', text: 'mainClass is missing' }, translator(lang))).toBe('mainClass is missing');
  });

  it('shows the server words of an error status only where they speak to the player', () => {
    const error: CommandError = { kind: 'http.status', text: 'Email is already used' };
    expect(presentError(error, translator('en'), { serverWords: true })).toBe('Email is already used');
    expect(presentError(error, translator('en'))).toBe('The server could not provide the files. Please try again later.');
  });

  it.each([
    ['en', 'disk.full', 'Failed to save settings: There is no space left on the disk. Free some space and try again.'],
    ['uk', 'network.unreachable', 'Не вдалося зберегти налаштування: Немає звʼязку із сервером. Перевірте підключення до інтернету та спробуйте ще раз.'],
    ['ru', 'internal', 'Не удалось сохранить настройки: settings locked'],
  ] as const)('names what failed and why in %s for %s', (lang, kind, text) => {
    expect(presentFailure('settings.saveError', { kind, text: 'settings locked' }, translator(lang))).toBe(text);
  });
});

describe('sign-in refusals', () => {
  // [kind, opens the code dialog, second factor (no notice), marks login and password]
  it.each<[ErrorKind, boolean, boolean, boolean]>([
    ['auth.totp_required', true, true, false],
    ['auth.totp_wrong', false, true, false],
    ['auth.bad_credentials', false, false, true],
    ['auth.blocked', false, false, false],
    ['http.status', false, false, false],
    ['network.unreachable', false, false, false],
  ])('%s: dialog %s, second factor %s, marks %s', (kind, dialog, secondFactor, marks) => {
    const error = { kind, text: 'whatever the server said' };
    expect(asksForCode(error)).toBe(dialog);
    expect(isSecondFactor(error)).toBe(secondFactor);
    expect(credentialsRefused(error)).toBe(marks);
  });

  it.each(['TOTP_REQUIRED', 'Invalid TOTP code', 'Неверный логин или пароль', 'Login failed', 'cancelled'])(
    'reads nothing into the words of an internal error %j',
    (text) => {
      const error: CommandError = { kind: 'internal', text };
      expect([asksForCode(error), isSecondFactor(error), credentialsRefused(error), isCancelled(error)]).toEqual([false, false, false, false]);
    },
  );

  it('marks nothing without an error', () => {
    expect(credentialsRefused(null)).toBe(false);
  });
});
