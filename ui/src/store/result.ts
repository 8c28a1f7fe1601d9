// The one shape in which every store action that runs a command answers.
import { commandError, type CommandError } from '../bridge/commandError';

export type Result<T = void> = { ok: true; value: T } | { ok: false; error: CommandError };

export const ok = <T>(value: T): Result<T> => ({ ok: true, value });
export const done: Result<void> = { ok: true, value: undefined };
export const failed = <T = void>(error: CommandError): Result<T> => ({ ok: false, error });

/**
 * The rejection of a command as a CommandError; a failure without text reads
 * as `fallback` (the words of the action that failed).
 */
export function failure(reason: unknown, fallback: string): CommandError {
  const error = commandError(reason);
  return error.text.trim() !== '' ? error : { ...error, text: fallback };
}
