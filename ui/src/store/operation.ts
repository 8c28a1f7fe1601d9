// What the launcher is doing: one value in the store. The launcher runs one
// task of its own at a time (a launch, a verification of the files or its own
// update); the game may run beside the verification or the update, and its
// start is reported while the launch that started it is still finishing.

export type Task = 'idle' | 'launching' | 'verifying' | 'updating';

export interface Operation {
  readonly task: Task;
  /** Cancel was pressed for the running launch or verification. */
  readonly cancelling: boolean;
  /** The game process runs (the core's "minecraft://state"). */
  readonly gameRunning: boolean;
}

export const IDLE: Operation = { task: 'idle', cancelling: false, gameRunning: false };

/** Whether a task of the launcher's own runs: the one "is anything running" test. */
export const isBusy = (s: { operation: Operation }) => s.operation.task !== 'idle';

/** Whether the running task can be cancelled by the player. */
export const isCancellable = (s: { operation: Operation }) =>
  s.operation.task === 'launching' || s.operation.task === 'verifying';

export const isGameRunning = (s: { operation: Operation }) => s.operation.gameRunning;

/** The operation with `task` started (nothing cancelled yet). */
export const started = (op: Operation, task: Exclude<Task, 'idle'>): Operation => ({ ...op, task, cancelling: false });

/** The operation after its task ended, the game's state kept. */
export const ended = (op: Operation, gameRunning = op.gameRunning): Operation => ({ task: 'idle', cancelling: false, gameRunning });
