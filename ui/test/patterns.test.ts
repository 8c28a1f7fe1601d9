import { describe, expect, it } from 'vitest';
import { sanitizeCode } from '../src/lib/patterns';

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
