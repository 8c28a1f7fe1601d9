import { describe, expect, it } from 'vitest';
import { nextAnnouncement, type Announcement } from '../src/lib/announce';

/** Everything a screen reader would be told over a run of records. */
function spoken(records: [label: string, percent: number][]): string[] {
  const said: string[] = [];
  let last: Announcement | null = null;
  for (const [label, percent] of records) {
    const next = nextAnnouncement(last, label, percent);
    if (next !== last) said.push(next.text);
    last = next;
  }
  return said;
}

const every = (label: string, from: number, to: number): [string, number][] =>
  Array.from({ length: to - from + 1 }, (_, i) => [label, from + i]);

describe('progress announcements', () => {
  it.each<[string, [string, number][], string[]]>([
    ['each tenth of a long download once', every('Files', 0, 100),
      ['Files, 0%', 'Files, 10%', 'Files, 20%', 'Files, 30%', 'Files, 40%', 'Files, 50%', 'Files, 60%', 'Files, 70%', 'Files, 80%', 'Files, 90%', 'Files, 100%']],
    ['records within a tenth only once', [['Files', 31], ['Files', 33], ['Files', 33], ['Files', 39]], ['Files, 31%']],
    ['a new stage at once, even at the same percentage', [['Files', 35], ['Java', 35], ['Java', 36]], ['Files, 35%', 'Java, 35%']],
    ['a stage that starts over from its own beginning', [['Files', 95], ['Start', 0], ['Start', 5]], ['Files, 95%', 'Start, 0%']],
    ['the end, reached in a jump', [['Files', 91], ['Files', 100]], ['Files, 91%', 'Files, 100%']],
    ['odd percentages within 0 to 100', [['Files', -5], ['Files', Number.NaN], ['Files', 140]], ['Files, 0%', 'Files, 100%']],
  ])('says %s', (_name, records, expected) => {
    expect(spoken(records)).toEqual(expected);
  });
});
