// The account's purchased roles, as listed on the profile page.
import type { DonateRole, ServerProfile, UserProfile } from '../bridge/records';
import type { Translate } from '../i18n';

export interface PrivilegeRow {
  role: string;
  server: string;
  expiry: string;
}

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** One row per purchased role; a single "nothing active" row without any. */
export function privilegeRows(profile: UserProfile | null, selected: ServerProfile | null, t: Translate): PrivilegeRow[] {
  const roles = Array.isArray(profile?.donateRoles) ? profile!.donateRoles : [];
  if (roles.length === 0) {
    return [
      {
        role: profile?.roleName || t('main.profile.rolePlayer'),
        server: selected?.serverName || t('main.profile.mainServer'),
        expiry: t('main.profile.privilegesEmpty'),
      },
    ];
  }
  return roles.map((raw) => {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as DonateRole;
    const serverId = item.server_id === null || item.server_id === undefined ? '-' : String(item.server_id);
    return {
      role: typeof item.role_title === 'string' ? item.role_title : t('main.profile.rolePlayer'),
      server: nonEmpty(item.server_name) ? item.server_name : `${t('main.profile.serverPrefix')} #${serverId}`,
      expiry: nonEmpty(item.expires_at) ? item.expires_at : t('main.profile.noExpiry'),
    };
  });
}
