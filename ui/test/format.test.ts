import { describe, expect, it } from 'vitest';
import { appendBounded, debugLine, formatGb, formatMb } from '../src/lib/format';
import { parseSpeedLimit, speedLimitText } from '../src/lib/speedLimit';

describe('memory texts', () => {
  it.each([
    [4096, 'ru', '4096 МБ', '4 ГБ'],
    [4096, 'en', '4096 MB', '4 GB'],
    [4096, 'uk', '4096 МБ', '4 ГБ'],
    [1536, 'ru', '1536 МБ', '2 ГБ'],
    [1535, 'en', '1535 MB', '1 GB'],
    [100, 'ru', '100 МБ', '1 ГБ'],
    [15872, 'de', '15872 МБ', '16 ГБ'],
  ])('%i MB in %s', (mb, lang, mbText, gbText) => {
    expect(formatMb(mb, lang)).toBe(mbText);
    expect(formatGb(mb, lang)).toBe(gbText);
  });
});

describe('debug lines', () => {
  it('prefix the local 24-hour time', () => {
    expect(debugLine('[app] x', new Date(2024, 0, 2, 14, 3, 27))).toBe('14:03:27 [app] x');
    expect(debugLine('y', new Date(2024, 0, 2, 0, 0, 5))).toBe('00:00:05 y');
  });

  it('keep only the newest 80', () => {
    let lines: string[] = [];
    for (let i = 1; i <= 81; i++) lines = appendBounded(lines, `line ${i}`);
    expect(lines).toHaveLength(80);
    expect(lines[0]).toBe('line 2');
    expect(lines[79]).toBe('line 81');
  });
});

describe('download speed limit field', () => {
  it.each([
    ['', null],
    ['  ', null],
    ['20', 20],
    ['2.5', 2.5],
    ['2,5', 2.5],
    [' 0.1 ', 0.1],
    [',5', 0.5],
    ['1000', 1000],
    ['0', undefined],
    ['0.05', undefined],
    ['1000.5', undefined],
    ['-5', undefined],
    ['1e2', undefined],
    ['5 MB', undefined],
    ['1.2.3', undefined],
    ['abc', undefined],
  ])('%j reads as %s', (text, value) => {
    expect(parseSpeedLimit(text)).toEqual(value === undefined ? { ok: false } : { ok: true, value });
  });

  it.each([
    [null, 'en', ''],
    [undefined, 'ru', ''],
    [2.5, 'en', '2.5'],
    [2.5, 'uk', '2,5'],
    [20, 'ru', '20'],
  ])('shows %s in %s as %j and reads it back', (value, lang, text) => {
    expect(speedLimitText(value, lang)).toBe(text);
    expect(parseSpeedLimit(text)).toEqual({ ok: true, value: value ?? null });
  });
});
