import { useState } from 'preact/hooks';
import { actions } from '../../app';
import type { StringKey, Translate } from '../../i18n';
import { presentError } from '../../lib/errors';

type Outcome = { key: StringKey; text: string };

/**
 * "Copy diagnostics": the core runs its checks and writes a bundle for
 * support; the bundle's path goes to the clipboard when the page may write
 * there, and is shown either way.
 */
export function DiagnosticsCard({ t }: { t: Translate }) {
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  const collect = async () => {
    setBusy(true);
    setOutcome(null);
    const result = await actions().collectDiagnostics();
    if (result.ok) {
      const path = result.value;
      const copied = await navigator.clipboard?.writeText(path).then(() => true, () => false);
      setOutcome({ key: copied ? 'settings.diagnostics.copied' : 'settings.diagnostics.saved', text: path });
    } else {
      setOutcome({ key: 'settings.diagnostics.failed', text: presentError(result.error, t) });
    }
    setBusy(false);
  };

  const failedOutcome = outcome?.key === 'settings.diagnostics.failed';
  return (
    <section class="card card--wide" data-testid="diagnostics-card" aria-live="polite">
      <h2>{t('settings.diagnostics.title')}</h2>
      <p class="muted">{t('settings.diagnostics.description')}</p>
      {outcome && (
        <p class={failedOutcome ? 'update-error' : 'update-status'} role={failedOutcome ? 'alert' : undefined}
          data-testid="diagnostics-outcome">
          {t(outcome.key)} {failedOutcome ? outcome.text : <code class="readout">{outcome.text}</code>}
        </p>
      )}
      <div class="card-actions">
        <button type="button" class="btn btn-secondary" disabled={busy} onClick={() => void collect()}>
          {busy ? t('settings.diagnostics.collecting') : t('settings.diagnostics.copy')}
        </button>
      </div>
    </section>
  );
}
