// How a failed command reaches the UI: the core's kind beside its text. The
// transport rejects with an Error (or a plain object) carrying `kind`; a bare
// string or a missing or unknown kind counts as "internal".

export const ERROR_KINDS = [
  'network.unreachable',
  'network.timeout',
  'network.stalled',
  'network.tls',
  'http.status',
  'auth.bad_credentials',
  'auth.totp_required',
  'auth.totp_wrong',
  'auth.blocked',
  'disk.full',
  'disk.permission',
  'java.missing',
  'java.unusable',
  'manifest.invalid',
  'checksum',
  'cancelled',
  'busy',
  'internal',
] as const;

export type ErrorKind = (typeof ERROR_KINDS)[number];

export interface CommandError {
  readonly kind: ErrorKind;
  /** The core's own text, as it answered: for the debug lines, and shown where the UI has no words of its own. */
  readonly text: string;
}

const isKind = (value: unknown): value is ErrorKind =>
  typeof value === 'string' && (ERROR_KINDS as readonly string[]).includes(value);

export function isCommandError(value: unknown): value is CommandError {
  return (
    typeof value === 'object' &&
    value !== null &&
    isKind((value as CommandError).kind) &&
    typeof (value as CommandError).text === 'string'
  );
}

/** The one shape of a rejection, whatever the transport rejected with. */
export function commandError(reason: unknown): CommandError {
  if (isCommandError(reason)) return reason;
  if (typeof reason === 'string') return { kind: 'internal', text: reason };
  if (typeof reason === 'object' && reason !== null) {
    const { kind, message, error } = reason as { kind?: unknown; message?: unknown; error?: unknown };
    const text = typeof message === 'string' && message.trim() !== '' ? message : typeof error === 'string' ? error : '';
    return { kind: isKind(kind) ? kind : 'internal', text };
  }
  return { kind: 'internal', text: '' };
}
