// What a screen reader hears of a running operation. Progress records come
// many times a second; reading each one aloud would drown everything else,
// so the spoken text changes only when the stage changes or the percentage
// reaches the next tenth (and once more at the end).

export const ANNOUNCE_EVERY_PERCENT = 10;

export interface Announcement {
  /** The stage as the player reads it. */
  label: string;
  /** The tenth reached, 0 to 100. */
  step: number;
  text: string;
}

/** The announcement for this record, or `last` unchanged when nothing new is worth saying. */
export function nextAnnouncement(last: Announcement | null, label: string, percent: number): Announcement {
  const clamped = Math.max(0, Math.min(100, Math.floor(Number(percent) || 0)));
  const step = clamped - (clamped % ANNOUNCE_EVERY_PERCENT);
  if (last && last.label === label && last.step === step) return last;
  return { label, step, text: `${label}, ${clamped}%` };
}
