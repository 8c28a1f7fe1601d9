import { describe, expect, it } from 'vitest';
import { createLookup, lookup, resolveLanguage, STRING_TABLES, translator, type StringKey } from '../src/i18n';
import { SITE_NAME } from '../src/config';

const ruKeys = Object.keys(STRING_TABLES.ru).sort();

describe('string tables', () => {
  it('hold the same 220 keys in every language', () => {
    expect(ruKeys).toHaveLength(220);
    expect(Object.keys(STRING_TABLES.uk).sort()).toEqual(ruKeys);
    expect(Object.keys(STRING_TABLES.en).sort()).toEqual(ruKeys);
  });

  it.each(['ru', 'uk', 'en'] as const)('%s has a non-blank text for every key', (lang) => {
    const blank = Object.entries(STRING_TABLES[lang]).filter(([, text]) => !text || !text.trim());
    expect(blank).toEqual([]);
  });

  it('are actually translated (en differs from ru wherever ru has Cyrillic)', () => {
    const untranslated = ruKeys.filter(
      (k) => /[а-яё]/i.test(STRING_TABLES.ru[k as StringKey]!) && STRING_TABLES.en[k as StringKey] === STRING_TABLES.ru[k as StringKey],
    );
    expect(untranslated).toEqual([]);
  });

  it.each([
    ['ru', 'Показывать в Discord, во что я играю'],
    ['uk', 'Показувати в Discord, у що я граю'],
    ['en', 'Show what I play in Discord'],
  ])('label the Discord presence switch in %s', (lang, text) => {
    expect(lookup(lang, 'settings.discordPresence.title')).toBe(text);
  });

  it('name the site in the main-page presence text', () => {
    expect(lookup('ru', 'discord.main.details')).toBe(`В лаунчере ${SITE_NAME}`);
    expect(lookup('uk', 'discord.main.details')).toBe(`У лаунчері ${SITE_NAME}`);
    expect(lookup('en', 'discord.main.details')).toBe(`In ${SITE_NAME} launcher`);
  });
});

describe('lookup', () => {
  it.each([
    ['en', 'en'],
    ['uk', 'uk'],
    ['ru', 'ru'],
    ['de', 'ru'],
    ['EN', 'ru'],
    [null, 'ru'],
    [undefined, 'ru'],
  ])('language %s resolves to %s', (code, expected) => {
    expect(resolveLanguage(code)).toBe(expected);
  });

  it('uses the UI language and Russian for unknown codes', () => {
    expect(lookup('en', 'main.play')).toBe('Start game');
    expect(lookup('uk', 'main.play')).toBe('Почати гру');
    expect(lookup('de', 'main.play')).toBe('Начать играть');
    expect(translator(null)('app.booting')).toBe('Запуск лаунчера Vellora...');
  });

  it('falls back to the Russian text when a table lacks the key', () => {
    const { 'main.play': _dropped, ...ukWithoutPlay } = STRING_TABLES.uk;
    const partial = createLookup({ ...STRING_TABLES, uk: ukWithoutPlay });
    expect(partial('uk', 'main.play')).toBe('Начать играть');
    expect(partial('uk', 'main.help')).toBe('Допомога');
  });
});
