// What the player is doing, as shown by Discord rich presence.
import type { DiscordActivityPayload, ServerProfile, UserProfile } from '../bridge/records';
import type { Translate } from '../i18n';

export type MainPage = 'main' | 'profile' | 'mods' | 'settings';

export interface PresenceInput {
  hasSession: boolean;
  isLaunching: boolean;
  page: MainPage;
  profile: UserProfile | null;
  selectedProfile: ServerProfile | null;
}

export function presenceActivity(input: PresenceInput, t: Translate): DiscordActivityPayload {
  const nickname = input.profile?.nickname || null;
  if (!input.hasSession) return { details: t('discord.login.details'), state: t('discord.login.state') };
  if (input.isLaunching) return { details: t('discord.launching'), state: null };
  switch (input.page) {
    case 'settings':
      return {
        details: t('discord.settings.details'),
        state: nickname ? `${t('discord.settings.stateAccount')}: ${nickname}` : t('discord.settings.stateSystem'),
      };
    case 'profile':
      return {
        details: t('discord.profile.details'),
        state: nickname ? `${t('discord.profile.statePlayer')}: ${nickname}` : t('discord.profile.stateAccount'),
      };
    case 'mods':
      return {
        details: t('discord.mods.details'),
        state: input.selectedProfile?.serverName || input.selectedProfile?.name || t('discord.mods.stateFallback'),
      };
    default:
      return { details: t('discord.main.details'), state: t('discord.main.state') };
  }
}
