import { describe, expect, it } from 'vitest';
import { formatBytes, formatDuration } from '../src/lib/format';
import { addSample, secondsLeft, TIME_LEFT_WINDOW_MS, type ByteSample } from '../src/lib/timeLeft';

describe('sizes and durations', () => {
  it.each([
    [0, 'ru', '0 Б'],
    [1023, 'en', '1023 B'],
    [860_000, 'ru', '840 КБ'],
    [13_002_342, 'uk', '12.4 МБ'],
    [5 * 1024 ** 3, 'en', '5.0 GB'],
  ])('%i bytes in %s read %j', (bytes, lang, text) => {
    expect(formatBytes(bytes, lang)).toBe(text);
  });

  it.each([
    [0.2, 'ru', '1 с'],
    [45, 'en', '45 s'],
    [60, 'ru', '1 мин'],
    [150.2, 'uk', '2 хв 31 с'],
    [3900, 'ru', '1 ч 5 мин'],
    [7200, 'en', '2 h'],
  ])('%d seconds in %s read %j', (seconds, lang, text) => {
    expect(formatDuration(seconds, lang)).toBe(text);
  });
});

describe('time left', () => {
  const feed = (samples: [number, number][], total = 100_000_000) =>
    samples.reduce<ByteSample[]>((list, [at, done]) => addSample(list, { at, done, total }), []);

  it('needs two samples over a second and a half of progress', () => {
    expect(secondsLeft(feed([[0, 0]]))).toBeNull();
    expect(secondsLeft(feed([[0, 0], [1000, 10_000_000]]))).toBeNull();
    expect(secondsLeft(feed([[0, 0], [2000, 0]]))).toBeNull();
  });

  it('divides what is left by the rate over the window', () => {
    // 20 MB in 2 s: 80 MB left at 10 MB/s.
    expect(secondsLeft(feed([[0, 0], [1000, 5_000_000], [2000, 20_000_000]]))).toBeCloseTo(8);
    // Samples older than the window no longer count: the rate is the recent one.
    const slow = feed([[0, 0], [1000, 50_000_000], [1000 + TIME_LEFT_WINDOW_MS + 1, 60_000_000], [3000 + TIME_LEFT_WINDOW_MS, 70_000_000]]);
    expect(secondsLeft(slow)).toBeCloseTo(6, 0);
  });

  it('starts over for a new phase', () => {
    const list = feed([[0, 0], [2000, 20_000_000]]);
    const next = addSample(list, { at: 3000, done: 1000, total: 5000 });
    expect(next).toEqual([{ at: 3000, done: 1000, total: 5000 }]);
  });
});
