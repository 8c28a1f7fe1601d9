import { useState } from 'preact/hooks';
import type { UserProfile } from '../../bridge/records';
import { avatarUrl } from '../../config';
import type { Translate } from '../../i18n';

export function Avatar({ profile, t, size = 36 }: { profile: UserProfile | null; t: Translate; size?: number }) {
  const uuid = profile?.uuid || null;
  // The picture that failed, kept by its player: a failure can come before
  // the first effects run, so nothing resets it after the fact.
  const [failed, setFailed] = useState<string | null>(null);
  const initial = (profile?.nickname || t('main.profile.rolePlayer')).charAt(0).toUpperCase();
  return (
    <span class="avatar" style={{ width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.45)}px` }} aria-hidden="true">
      {uuid && failed !== uuid ? (
        <img src={avatarUrl(uuid)} alt="" width={size} height={size} onError={() => setFailed(uuid)} />
      ) : (
        initial
      )}
    </span>
  );
}
