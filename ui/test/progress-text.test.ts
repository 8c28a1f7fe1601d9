import { describe, expect, it } from 'vitest';
import { translator } from '../src/i18n';
import { errorKind, isCancelled, playerErrorText } from '../src/lib/errors';
import { formatBytes, formatDuration } from '../src/lib/format';
import { addSample, secondsLeft, TIME_LEFT_WINDOW_MS, type ByteSample } from '../src/lib/timeLeft';

describe('error kinds', () => {
  it.each([
    ['cancelled', 'error.cancelled'],
    ['request failed for http://127.0.0.1:9/manifest.json', 'error.network'],
    ['request failed path=mods/a.jar url=http://h/a reason=Failed to connect to 127.0.0.1 port 9', 'error.network'],
    ['Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds', 'error.network'],
    ['request failed for http://h/m.json with status 503 Service Unavailable', 'error.server'],
    ['http status 404 Not Found while downloading path=a url=b', 'error.server'],
    ['finalize failed path=a url=b reason=sha256 mismatch for a', 'error.integrity'],
    ['java runtime archive u does not match its checksum: expected a, found b', 'error.integrity'],
    ['failed to create assembly data directory', 'error.disk'],
    ['failed to start java process: No such file', 'error.java'],
    ['mainClass is missing in /x/1.20.json', null],
    ['Invalid password', null],
  ])('%j is %s', (text, kind) => {
    expect(errorKind(text)).toBe(kind);
  });

  it('shows the sentence in the UI language, or the text as it came', () => {
    expect(playerErrorText('request failed for x', translator('uk'))).toBe(
      'Немає звʼязку із сервером. Перевірте підключення до інтернету та спробуйте ще раз.',
    );
    expect(playerErrorText('cancelled', translator('ru'))).toBe('Запуск отменён');
    expect(playerErrorText('mainClass is missing', translator('en'))).toBe('mainClass is missing');
    expect(isCancelled(' Cancelled ')).toBe(true);
    expect(isCancelled('download cancelled')).toBe(false);
  });
});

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
