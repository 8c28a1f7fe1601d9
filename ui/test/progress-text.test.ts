import { describe, expect, it } from 'vitest';
import { translator } from '../src/i18n';
import { formatBytes, formatDuration, formatSpeed } from '../src/lib/format';
import { barPosition, stepLine } from '../src/lib/progress';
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

describe('the step line', () => {
  it.each([
    ['auth', 'Проверяем аккаунт', 'Перевіряємо акаунт', 'Checking your account'],
    ['manifest', 'Получаем список файлов', 'Отримуємо список файлів', 'Getting the file list'],
    ['files', 'Загружаем и проверяем файлы игры', 'Завантажуємо та перевіряємо файли гри', 'Downloading and checking game files'],
    ['agent', 'Готовим модуль авторизации', 'Готуємо модуль авторизації', 'Preparing the sign-in module'],
    ['java', 'Загружаем Java', 'Завантажуємо Java', 'Downloading Java'],
    ['natives', 'Распаковываем библиотеки игры', 'Розпаковуємо бібліотеки гри', 'Unpacking game libraries'],
    ['start', 'Запускаем Minecraft', 'Запускаємо Minecraft', 'Starting Minecraft'],
    ['ready', 'Файлы готовы', 'Файли готові', 'Files are ready'],
    ['update', 'Загружаем обновление лаунчера', 'Завантажуємо оновлення лаунчера', 'Downloading the launcher update'],
    // A step this UI does not know, or none, never shows the core's text.
    ['toString', 'Обработка', 'Опрацювання', 'Processing'],
    [null, 'Обработка', 'Опрацювання', 'Processing'],
  ])('%s reads in ru %j, uk %j, en %j', (step, ru, uk, en) => {
    const record = { step, detail: 'gml signin ok' };
    expect([stepLine(record, translator('ru')), stepLine(record, translator('uk')), stepLine(record, translator('en'))])
      .toEqual([ru, uk, en]);
  });
});

describe('speeds', () => {
  it.each([
    [860_000, 'ru', '840 КБ/с'],
    [860_000, 'uk', '840 КБ/с'],
    [860_000, 'en', '840 KB/s'],
    [1_572_864, 'ru', '1.5 МБ/с'],
    [1_572_864, 'en', '1.5 MB/s'],
  ])('%i bytes a second in %s read %j', (rate, lang, text) => {
    expect(formatSpeed(rate, lang)).toBe(text);
  });
});

describe('the bar', () => {
  it.each([
    // Play: the install fills its share, the launch the rest.
    ['launching', 'install', 0, 0],
    ['launching', 'install', 50, 30],
    ['launching', 'ready', 100, 60],
    ['launching', 'auth', 6, 61],
    ['launching', 'launch', 35, 64],
    ['launching', 'launch', 47, 90],
    ['launching', 'launch', 100, 100],
    // The other operations are one command each: its percent is the bar.
    ['verifying', 'install', 42, 42],
    ['verifying', 'ready', 100, 100],
    ['updating', 'update', 57, 57],
  ] as const)('%s at %s %i%% stands at %i%%', (task, stage, percent, bar) => {
    expect(Math.round(barPosition(task, { stage, percent }))).toBe(bar);
  });
});
