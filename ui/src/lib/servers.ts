// How catalogue entries are presented: online label, card background and
// the short feature list.
import type { LauncherSettings, ServerProfile } from '../bridge/records';
import type { StringKey, Translate } from '../i18n';
import cobblemonArt from '../assets/cobblemon.svg';
import { cssUrl } from './css';

export type OnlineLabel =
  | { kind: 'offline'; text: string }
  | { kind: 'unknown'; text: string }
  | { kind: 'online'; text: string; players: number; max: number };

function count(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

/** null when the entry has no game server address to ask about. */
export function onlineLabel(entry: ServerProfile, t: Translate): OnlineLabel | null {
  if (!(entry.onlineHost ?? '').trim() || !(entry.onlinePort ?? '').trim()) return null;
  if (entry.online !== true) return { kind: 'offline', text: t('main.online.offline') };
  const players = count(entry.playersOnline ?? entry.players_online);
  const max = count(entry.playersMax ?? entry.players_max);
  if (players === null || max === null) return { kind: 'unknown', text: t('main.online.unknown') };
  return { kind: 'online', text: `${players}/${max} ${t('main.online.players')}`, players, max };
}

/** Whether the player left "Join the server on start" on for the entry (on unless turned off). */
export function joinsOnStart(entry: ServerProfile, settings: LauncherSettings | null): boolean {
  return !(settings?.joinOnStartOff ?? []).includes(entry.name);
}

/** The settings with "Join the server on start" set for the entry. */
export function withJoinOnStart(settings: LauncherSettings, entry: ServerProfile, on: boolean): LauncherSettings {
  const others = (settings.joinOnStartOff ?? []).filter((name) => name !== entry.name);
  return { ...settings, joinOnStartOff: on ? others : [...others, entry.name] };
}

const HOST_LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;
const IPV6_GROUP = /^[0-9A-Fa-f]{1,4}$/;
const IPV4 = /^(?:(?:25[0-5]|2[0-4]\d|1\d\d|\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|\d?\d)$/;

/** Groups counted in one side of an IPv6 address (the last may be IPv4, worth two); -1 when malformed. */
function ipv6Groups(part: string, mayEndInIpv4: boolean): number {
  if (part === '') return 0;
  const groups = part.split(':');
  const last = groups[groups.length - 1]!;
  const tail = mayEndInIpv4 && last.includes('.') ? (IPV4.test(last) ? 2 : -1) : IPV6_GROUP.test(last) ? 1 : -1;
  if (tail < 0 || !groups.slice(0, -1).every((g) => IPV6_GROUP.test(g))) return -1;
  return groups.length - 1 + tail;
}

/** Eight groups, or fewer around one "::"; no zone index. */
function isIpv6(host: string): boolean {
  if (host.length > 45) return false;
  const sides = host.split('::');
  if (sides.length > 2) return false;
  if (sides.length === 1) return ipv6Groups(host, true) === 8;
  const head = ipv6Groups(sides[0]!, false);
  const tail = ipv6Groups(sides[1]!, true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

/**
 * Where Play takes the player: "host:port" of the entry's game server, or
 * null when the game opens at its menu (joining turned off, no server, or an
 * address the core refuses to pass to the game: the same check as the core's).
 */
export function joinAddress(entry: ServerProfile, settings: LauncherSettings | null): string | null {
  if (!joinsOnStart(entry, settings)) return null;
  const host = (entry.onlineHost ?? '').trim();
  const portText = (entry.onlinePort ?? '').trim() || '25565';
  const port = /^\d{1,5}$/.test(portText) ? Number(portText) : 0;
  if (!host || host.length > 253 || port < 1 || port > 65535) return null;
  if (host.includes(':')) return isIpv6(host) ? `[${host}]:${port}` : null;
  return host.split('.').every((label) => HOST_LABEL.test(label)) ? `${host}:${port}` : null;
}

export function displayName(entry: ServerProfile): string {
  return entry.serverName ?? entry.name;
}

// A shade rising from the foot of the card, where the title and the online
// label sit, keeps them readable over any picture, a light one too.
const IMAGE_OVERLAY = 'linear-gradient(0deg, rgba(5, 3, 11, 0.8), rgba(5, 3, 11, 0.66) 55%, rgba(5, 3, 11, 0.2)), '
  + 'linear-gradient(135deg, rgba(12, 7, 28, 0.12), rgba(10, 7, 28, 0.56))';

export const CARD_GRADIENTS = [
  'linear-gradient(135deg, #7946ff, #cb39ff)',
  'linear-gradient(135deg, #2e0e5f, #7a1bff)',
  'linear-gradient(135deg, #5d44ff, #9e4dff)',
  'linear-gradient(135deg, #3f1f7c, #df42ff)',
] as const;

/** CSS background of the card at `index` of the catalogue. */
export function cardBackground(entry: ServerProfile, index: number): string {
  if (displayName(entry).toLowerCase().includes('cobblemon')) {
    return `${IMAGE_OVERLAY}, ${cssUrl(cobblemonArt)} center / cover no-repeat`;
  }
  if (entry.imageUrl) return `${IMAGE_OVERLAY}, ${cssUrl(entry.imageUrl)} center / cover no-repeat`;
  return CARD_GRADIENTS[((index % 4) + 4) % 4]!;
}

const FEATURE_FALLBACK: StringKey[] = [
  'main.feature.magic',
  'main.feature.worlds',
  'main.feature.build',
  'main.feature.updates',
];

/** Up to four short phrases cut from the description. */
export function featureList(entry: ServerProfile | null, t: Translate): string[] {
  const pieces = (entry?.description ?? '')
    .split(/[.!?•]/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
  return pieces.length > 0 ? pieces.slice(0, 4) : FEATURE_FALLBACK.map(t);
}

const LOADER_NAMES: Record<string, string> = {
  forge: 'Forge',
  neoforge: 'NeoForge',
  fabric: 'Fabric',
  quilt: 'Quilt',
  vanilla: 'Vanilla',
};

/** "Minecraft 1.20.1" and the loader's proper name, for what is known of the entry. */
export function buildTags(entry: ServerProfile): string[] {
  const tags: string[] = [];
  const version = (entry.minecraftVersion ?? entry.version ?? '').trim();
  if (version) tags.push(`Minecraft ${version}`);
  const loader = (entry.loader ?? '').trim();
  if (loader) tags.push(LOADER_NAMES[loader.toLowerCase()] ?? loader);
  return tags;
}
