// What the progress card says and how far its bar stands. The core names
// each record's step with a stable code; the card words the step in the
// player's language and never shows the core's detail text, which is for
// the log. The bar covers a whole operation: the Play action is the install
// and then the launch, two commands whose percentages each run from 0 to
// 100, placed here on one scale.
import type { DownloadProgress } from '../bridge/records';
import type { StringKey, Translate } from '../i18n';
import type { Task } from '../store/operation';

const STEP_KEYS: Record<string, StringKey> = {
  auth: 'progress.step.auth',
  manifest: 'progress.step.manifest',
  files: 'progress.step.files',
  agent: 'progress.step.agent',
  java: 'progress.step.java',
  natives: 'progress.step.natives',
  start: 'progress.step.start',
  ready: 'progress.step.ready',
  update: 'progress.step.update',
};

/** The player's line for the record's step; a step this UI does not know reads as work in progress. */
export function stepLine(progress: Pick<DownloadProgress, 'step'>, t: Translate): string {
  const step = progress.step ?? '';
  return t(Object.hasOwn(STEP_KEYS, step) ? STEP_KEYS[step]! : 'progress.default');
}

type Point = readonly [percent: number, bar: number];

// The install's share of the Play bar; the launch takes the rest.
const INSTALL_SHARE = 60;
// The launch's percentages on the Play bar. Most of its steps take a moment;
// the Java runtime's download (35 to 47 by its bytes) can take a minute and
// gets most of the launch's share.
const LAUNCH_POINTS: readonly Point[] = [
  [0, INSTALL_SHARE],
  [14, 62],
  [35, 64],
  [47, 90],
  [60, 93],
  [100, 100],
];

function along(points: readonly Point[], percent: number): number {
  for (let i = 1; i < points.length; i += 1) {
    const [p0, b0] = points[i - 1]!;
    const [p1, b1] = points[i]!;
    if (percent <= p1) return b0 + ((percent - p0) * (b1 - b0)) / (p1 - p0);
  }
  return points[points.length - 1]![1];
}

const INSTALL_STAGES = new Set(['install', 'ready']);

/** Where the record puts the bar of `task`, 0 to 100. */
export function barPosition(task: Task, progress: Pick<DownloadProgress, 'stage' | 'percent'>): number {
  const percent = Math.max(0, Math.min(100, Number(progress.percent) || 0));
  if (task !== 'launching') return percent;
  if (INSTALL_STAGES.has(progress.stage)) return (percent * INSTALL_SHARE) / 100;
  return along(LAUNCH_POINTS, percent);
}

/** The bar after `progress`: it only moves forward within one operation. */
export function advanceBar(bar: number, task: Task, progress: Pick<DownloadProgress, 'stage' | 'percent'>): number {
  return Math.max(bar, Math.round(barPosition(task, progress)));
}
