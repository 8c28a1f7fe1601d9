// Time left of a download, from the bytes reported over time. The rate is
// taken over a sliding window so that a burst of reused files at the start
// (counted at once) or a short stall does not swing the estimate.

export interface ByteSample {
  at: number; // ms
  done: number;
  total: number;
}

export const TIME_LEFT_WINDOW_MS = 8000;
/** Below this much observed time the estimate would be noise. */
export const TIME_LEFT_MIN_SPAN_MS = 1500;

/** Adds a sample; a new total or fewer bytes than before starts a new phase. */
export function addSample(samples: readonly ByteSample[], next: ByteSample): ByteSample[] {
  const last = samples[samples.length - 1];
  if (last && (last.total !== next.total || next.done < last.done)) return [next];
  const kept = samples.filter((s) => next.at - s.at <= TIME_LEFT_WINDOW_MS);
  return [...kept, next];
}

/** Seconds left, or null while there is too little to go on. */
export function secondsLeft(samples: readonly ByteSample[]): number | null {
  if (samples.length < 2) return null;
  const first = samples[0]!;
  const last = samples[samples.length - 1]!;
  const span = last.at - first.at;
  const moved = last.done - first.done;
  if (span < TIME_LEFT_MIN_SPAN_MS || moved <= 0) return null;
  const remaining = Math.max(0, last.total - last.done);
  return remaining / (moved / (span / 1000));
}
