// Addresses of the network's public pages. They are build settings (Vite env
// variables) so that another deployment can point the launcher elsewhere
// without touching the code.

function setting(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

export const SITE_URL = withoutTrailingSlash(setting(import.meta.env.VITE_SITE_URL, 'https://vellora.example'));
function hostOf(url: string): string | null {
  try {
    return new URL(url).host || null;
  } catch {
    return null;
  }
}

/** The site's name as players know it: its host name unless set on its own. */
export const SITE_NAME = setting(import.meta.env.VITE_SITE_NAME, hostOf(SITE_URL) ?? 'vellora.example');
export const TELEGRAM_URL = setting(import.meta.env.VITE_TELEGRAM_URL, 'https://vellora.example/telegram');
export const DISCORD_URL = setting(import.meta.env.VITE_DISCORD_URL, 'https://vellora.example/discord');
export const AVATAR_URL_TEMPLATE = setting(
  import.meta.env.VITE_AVATAR_URL_TEMPLATE,
  'https://api.vellora.example/api/v1/player-media/avatars/{uuid}',
);

export function avatarUrl(uuid: string): string {
  return AVATAR_URL_TEMPLATE.replace('{uuid}', encodeURIComponent(uuid));
}

export function newsUrl(id: number | null | undefined): string {
  return typeof id === 'number' && Number.isFinite(id) ? `${SITE_URL}/news/${id}` : SITE_URL;
}

export const HELP_URL = `${SITE_URL}/help`;
