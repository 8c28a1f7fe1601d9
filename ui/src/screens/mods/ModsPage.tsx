import { useEffect, useState } from 'preact/hooks';
import { actions, useLauncher } from '../../app';
import type { OptionalMod } from '../../bridge/records';
import { BackIcon, CheckIcon } from '../../components/Icons';
import type { Translate } from '../../i18n';
import { cssUrl } from '../../lib/css';
import { presentFailure } from '../../lib/errors';

export function ModsPage({ t, language, onBack }: { t: Translate; language: string; onBack(): void }) {
  const selected = useLauncher((s) => s.selectedProfile);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [mods, setMods] = useState<OptionalMod[]>([]);
  // Kept as an ordered list: the selection is saved in the order it was made.
  const [chosen, setChosen] = useState<string[]>([]);

  useEffect(() => {
    if (!selected) return;
    let live = true;
    setLoading(true);
    setError(null);
    setStatus(null);
    void actions()
      .loadOptionalMods(selected)
      .then((result) => {
        if (!live) return;
        if (result.ok) {
          setMods(result.value.mods);
          setChosen([...result.value.selected]);
        } else {
          setError(presentFailure('main.mods.loadError', result.error, t));
          setMods([]);
          setChosen([]);
        }
        setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [selected, language]);

  const toggle = (id: string) =>
    setChosen((current) => (current.includes(id) ? current.filter((x) => x !== id) : [...current, id]));

  const save = async () => {
    if (!selected || loading || error !== null) return;
    setStatus(null);
    const result = await actions().saveOptionalMods(selected, chosen);
    setStatus(result.ok ? t('main.mods.saved') : presentFailure('main.mods.saveError', result.error, t));
  };

  let body;
  if (loading) body = <p class="muted">{t('main.mods.loading')}</p>;
  else if (error) body = <p class="form-error" role="alert">{error}</p>;
  else if (mods.length === 0) body = <p class="muted">{t('main.mods.empty')}</p>;
  else
    body = (
      <ul class="mod-grid">
        {mods.map((mod) => {
          const on = chosen.includes(mod.id);
          return (
            <li key={mod.id}>
              <label class={`mod-card${on ? ' is-on' : ''}`}
                style={mod.imageUrl ? { backgroundImage: `linear-gradient(180deg, rgba(19,10,31,0.35), rgba(19,10,31,0.95)), ${cssUrl(mod.imageUrl)}` } : undefined}>
                <input type="checkbox" class="sr-only-input" checked={on} onChange={() => toggle(mod.id)} />
                <span class="mod-check" aria-hidden="true">{on && <CheckIcon size={14} />}</span>
                <span class="mod-category">{mod.category || t('main.mods.categoryFallback')}</span>
                <strong class="mod-title">{mod.title}</strong>
                <span class="mod-desc">{mod.description || t('main.mods.descFallback')}</span>
              </label>
            </li>
          );
        })}
      </ul>
    );

  return (
    <main class="page mods-page" data-testid="mods-page">
      <div class="page-head">
        <button type="button" class="back-btn" onClick={onBack}>
          <BackIcon size={14} /> {t('main.backToLauncher')}
        </button>
        <div>
          <p class="eyebrow">{t('main.mods.title')}</p>
          <h1>{t('main.mods.heroTitle')}</h1>
          <p class="muted">{t('main.mods.heroText')}</p>
        </div>
        <span class="badge">
          {t('main.mods.currentServer')}: {selected?.serverName || 'Vellora'}
        </span>
      </div>
      <div class="mods-body">{body}</div>
      <div class="page-actions">
        {status && <p class="mods-status" role="status">{status}</p>}
        {/* Without the list the selection is unknown: saving would wipe the player's choice. */}
        <button type="button" class="btn btn-primary" disabled={!selected || loading || error !== null}
          onClick={() => void save()}>
          {t('main.mods.saveSelection')}
        </button>
      </div>
    </main>
  );
}
