import { en } from './en';
import { ru, type StringKey } from './ru';
import { uk } from './uk';

export type { StringKey };
export type Language = 'ru' | 'uk' | 'en';
export type StringTable = Partial<Record<StringKey, string>>;
export type Translate = (key: StringKey) => string;

export const STRING_TABLES: Record<Language, StringTable> = { ru, uk, en };

/** The languages the player can choose, each named in itself. */
export const LANGUAGES = [
  { code: 'ru', name: 'Русский', short: 'RU' },
  { code: 'uk', name: 'Українська', short: 'UK' },
  { code: 'en', name: 'English', short: 'EN' },
] as const satisfies readonly { code: Language; name: string; short: string }[];

/** The UI speaks English or Ukrainian when asked to, Russian otherwise. */
export function resolveLanguage(code: string | null | undefined): Language {
  return code === 'en' || code === 'uk' ? code : 'ru';
}

/**
 * Looks a key up in the language's table and falls back to Russian, which
 * is complete by construction. The tables are a parameter so that the
 * fallback can be exercised with incomplete tables.
 */
export function createLookup(tables: Record<Language, StringTable>, fallback: Record<StringKey, string> = ru) {
  return (language: string | null | undefined, key: StringKey): string =>
    tables[resolveLanguage(language)][key] ?? tables.ru[key] ?? fallback[key];
}

export const lookup = createLookup(STRING_TABLES);

export function translator(language: string | null | undefined): Translate {
  const lang = resolveLanguage(language);
  return (key) => lookup(lang, key);
}
