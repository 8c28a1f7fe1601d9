import { useEffect, useState } from 'preact/hooks';
import type { UserProfile } from '../../bridge/records';
import { avatarUrl } from '../../config';
import type { Translate } from '../../i18n';

export function Avatar({ profile, t, size = 36 }: { profile: UserProfile | null; t: Translate; size?: number }) {
  const uuid = profile?.uuid || null;
  const [broken, setBroken] = useState(false);
  useEffect(() => setBroken(false), [uuid]);
  const initial = (profile?.nickname || t('main.profile.rolePlayer')).charAt(0).toUpperCase();
  return (
    <span class="avatar" style={{ width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.45)}px` }} aria-hidden="true">
      {uuid && !broken ? (
        <img src={avatarUrl(uuid)} alt="" width={size} height={size} onError={() => setBroken(true)} />
      ) : (
        initial
      )}
    </span>
  );
}
