// The one presenter of failed commands. The player reads a sentence in the UI
// language for the command's kind, saying what can be done about it; the
// core's own text is shown only where the UI has no words of its own. The
// store writes the core's text to the debug lines.
import type { CommandError, ErrorKind } from '../bridge/commandError';
import type { StringKey, Translate } from '../i18n';

const SENTENCES: Record<Exclude<ErrorKind, 'internal' | 'http.status'>, StringKey> = {
  'network.unreachable': 'error.network',
  'network.timeout': 'error.timeout',
  'network.stalled': 'error.stalled',
  'network.tls': 'error.tls',
  'auth.bad_credentials': 'error.badCredentials',
  'auth.totp_required': 'error.totpRequired',
  'auth.totp_wrong': 'auth.totpInvalid',
  'auth.blocked': 'error.blocked',
  'disk.full': 'error.diskFull',
  'disk.permission': 'error.diskPermission',
  'java.missing': 'error.javaMissing',
  'java.unusable': 'error.javaUnusable',
  'manifest.invalid': 'error.manifest',
  checksum: 'error.integrity',
  cancelled: 'error.cancelled',
  busy: 'error.busy',
};

export interface PresentOptions {
  /**
   * The server's refusal speaks to the player (the account service's own
   * message): an error status shows that text instead of the general sentence.
   */
  serverWords?: boolean;
}

/** What the player reads for `error` in the language of `t`. */
export function presentError(error: CommandError, t: Translate, options: PresentOptions = {}): string {
  if (error.kind === 'internal') return error.text;
  if (error.kind === 'http.status') return options.serverWords ? error.text : t('error.server');
  return t(SENTENCES[error.kind]);
}

/** "What failed: why", as the notices and panels say it: `what` names the action that failed. */
export function presentFailure(what: StringKey, error: CommandError, t: Translate, options: PresentOptions = {}): string {
  return `${t(what)}: ${presentError(error, t, options)}`;
}

export const isCancelled = (error: CommandError) => error.kind === 'cancelled';

/** A sign-in refusal after which the code dialog opens. */
export const asksForCode = (error: CommandError) => error.kind === 'auth.totp_required';

/** A sign-in refusal about the second factor: the code dialog answers it, not a notice. */
export const isSecondFactor = (error: CommandError) =>
  error.kind === 'auth.totp_required' || error.kind === 'auth.totp_wrong';

/** The login and password fields are marked after a refusal of that pair. */
export const credentialsRefused = (error: CommandError | null) => error?.kind === 'auth.bad_credentials';

/**
 * What "Copy details" puts on the clipboard for a notice about `error`: the
 * sentence the player read, then the kind and the core's own text, for a
 * message to support.
 */
export const errorDetails = (shown: string, error: CommandError) =>
  `${shown}\n${error.kind}: ${error.text}`;

/**
 * Puts `text` on the clipboard: the asynchronous clipboard where the page may
 * use it, else a copy of a selected, unseen text field (WebKitGTK without the
 * asynchronous clipboard). Resolves false when neither worked.
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Refused (no permission, no focus): the older way may still work.
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.cssText = 'position:fixed;top:0;left:0;opacity:0;pointer-events:none';
  const focused = document.activeElement as HTMLElement | null;
  document.body.append(field);
  field.select();
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    field.remove();
    focused?.focus?.();
  }
}
