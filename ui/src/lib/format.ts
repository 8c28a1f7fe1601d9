// Formatting shared by the store and the screens.
import { resolveLanguage } from '../i18n';

function memoryUnits(language: string | null | undefined): { mb: string; gb: string } {
  return resolveLanguage(language) === 'en' ? { mb: 'MB', gb: 'GB' } : { mb: 'МБ', gb: 'ГБ' };
}

export function formatMb(mb: number, language: string | null | undefined): string {
  return `${mb} ${memoryUnits(language).mb}`;
}

/** Whole gigabytes, halves rounded up, never below 1. */
export function formatGb(mb: number, language: string | null | undefined): string {
  const gb = Math.max(1, Math.floor(mb / 1024 + 0.5));
  return `${gb} ${memoryUnits(language).gb}`;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "14:03:27 text": local wall-clock time on a 24-hour clock. */
export function debugLine(text: string, now: Date = new Date()): string {
  return `${pad2(now.getHours())}:${pad2(now.getMinutes())}:${pad2(now.getSeconds())} ${text}`;
}

export const DEBUG_LINE_LIMIT = 80;

export function appendBounded(lines: readonly string[], line: string, limit = DEBUG_LINE_LIMIT): string[] {
  const next = [...lines, line];
  return next.length > limit ? next.slice(next.length - limit) : next;
}

function byteUnits(language: string | null | undefined): string[] {
  return resolveLanguage(language) === 'en' ? ['B', 'KB', 'MB', 'GB'] : ['Б', 'КБ', 'МБ', 'ГБ'];
}

/** "840 КБ", "12.4 МБ": binary units, one decimal from megabytes up. */
export function formatBytes(bytes: number, language: string | null | undefined): string {
  const units = byteUnits(language);
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = unit >= 2 ? value.toFixed(1) : String(Math.round(value));
  return `${text} ${units[unit]}`;
}

const DURATION_UNITS = {
  ru: { h: 'ч', m: 'мин', s: 'с' },
  uk: { h: 'год', m: 'хв', s: 'с' },
  en: { h: 'h', m: 'min', s: 's' },
} as const;

/** "1 ч 5 мин", "2 мин 30 с", "45 с": the two largest units, seconds rounded up. */
export function formatDuration(seconds: number, language: string | null | undefined): string {
  const u = DURATION_UNITS[resolveLanguage(language)];
  const total = Math.max(1, Math.ceil(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return m > 0 ? `${h} ${u.h} ${m} ${u.m}` : `${h} ${u.h}`;
  if (m > 0) return s > 0 ? `${m} ${u.m} ${s} ${u.s}` : `${m} ${u.m}`;
  return `${s} ${u.s}`;
}

/** "1.5 МБ/с", "840 KB/s": a transfer rate in the language's units. */
export function formatSpeed(bytesPerSecond: number, language: string | null | undefined): string {
  const perSecond = resolveLanguage(language) === 'en' ? 's' : 'с';
  return `${formatBytes(bytesPerSecond, language)}/${perSecond}`;
}
