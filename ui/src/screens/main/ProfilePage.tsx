import { useLauncher } from '../../app';
import { BackIcon, LogoutIcon } from '../../components/Icons';
import type { Translate } from '../../i18n';
import { privilegeRows } from '../../lib/profile';
import { isBusy } from '../../store/operation';
import { Avatar } from './Avatar';

export function ProfilePage({ t, onBack, onLogout }: { t: Translate; onBack(): void; onLogout(): void }) {
  const profile = useLauncher((s) => s.profile);
  const selected = useLauncher((s) => s.selectedProfile);
  const busy = useLauncher(isBusy);
  const role = profile?.roleName || t('main.profile.rolePlayer');

  return (
    <main class="page profile-page" data-testid="profile-page">
      {/* Nothing is edited on this page, so its back button promises no save. */}
      <button type="button" class="back-btn" onClick={onBack}>
        <BackIcon size={14} /> {t('main.backToLauncher')}
      </button>
      <section class="profile-hero">
        <Avatar profile={profile} t={t} size={76} />
        <div>
          <p class="eyebrow">{t('main.profile.title')}</p>
          <h1>{profile?.nickname || t('main.profile.rolePlayer')}</h1>
          <p class="muted">{profile?.email || t('main.profile.emailMissing')}</p>
          <div class="pills">
            <span class="pill" style={profile?.roleColor ? { borderColor: profile.roleColor } : undefined}>{role}</span>
            <span class="pill">{selected?.serverName || t('main.profile.mainServer')}</span>
            <button type="button" class="pill-btn" disabled={busy} onClick={onLogout}>
              <LogoutIcon size={14} /> {t('main.profile.logoutFull')}
            </button>
          </div>
        </div>
      </section>
      <section class="stat-cards">
        <article class="card">
          <h2>{t('main.profile.statusTitle')}</h2>
          <p class="stat">{role}</p>
          <p class="muted">{t('main.profile.statusHint')}</p>
        </article>
        <article class="card">
          <h2>{t('main.profile.balanceTitle')}</h2>
          <p class="stat">{profile?.money ?? 0}</p>
          <p class="muted">{t('main.profile.balanceHint')}</p>
        </article>
        <article class="card">
          <h2>{t('main.profile.uuidTitle')}</h2>
          <p class="stat stat--mono">{profile?.uuid || '-'}</p>
          <p class="muted">{t('main.profile.uuidHint')}</p>
        </article>
      </section>
      <section class="card privileges">
        <h2>{t('main.profile.privilegesTitle')}</h2>
        <p class="muted">{t('main.profile.privilegesHint')}</p>
        <ul>
          {privilegeRows(profile, selected, t).map((row, i) => (
            <li key={i}>
              <strong>{row.role}</strong>
              <span>{row.server}</span>
              <span class="muted">{row.expiry}</span>
            </li>
          ))}
        </ul>
      </section>
    </main>
  );
}
