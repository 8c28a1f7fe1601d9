import { useState } from 'preact/hooks';
import { bridge } from '../../app';
import type { StringKey, Translate } from '../../i18n';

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
    try {
      const path = await bridge.collectDiagnostics();
      const copied = await navigator.clipboard?.writeText(path).then(() => true, () => false);
      setOutcome({ key: copied ? 'settings.diagnostics.copied' : 'settings.diagnostics.saved', text: path });
    } catch (reason) {
      setOutcome({ key: 'settings.diagnostics.failed', text: typeof reason === 'string' ? reason : String(reason) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class="card card--wide" data-testid="diagnostics-card" aria-live="polite">
      <h2>{t('settings.diagnostics.title')}</h2>
      <p class="muted">{t('settings.diagnostics.description')}</p>
      {outcome && (
        <p class={outcome.key === 'settings.diagnostics.failed' ? 'update-error' : 'update-status'}
          role={outcome.key === 'settings.diagnostics.failed' ? 'alert' : undefined} data-testid="diagnostics-outcome">
          {t(outcome.key)} <code class="readout">{outcome.text}</code>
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
