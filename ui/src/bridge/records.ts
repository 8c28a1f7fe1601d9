// JSON records exchanged with the core. Keys are exactly the ones the core
// reads and writes; optional fields arrive as null (or may be missing on
// records the network produced).

export interface LauncherSettings {
  language: string;
  gameDirectory: string;
  javaPath: string;
  ramMb: number;
  autoRam: boolean;
  theme: string;
  hideLauncherOnGameStart: boolean;
  closeToTray: boolean;
  debugConsoleEnabled: boolean;
  /** Discord shows what the player does; the core hides it at once when off. */
  discordPresence: boolean;
  /** Assembly names whose "Join the server on start" is off; the others are joined when the game starts. */
  joinOnStartOff: string[];
  /** The UI's scale in percent, 80 to 150 in steps of 10; missing in records written before it existed. */
  uiScale?: number;
  /** Download speed limit in MB/s for all downloads of an install together; null for none. Older cores omit it. */
  downloadSpeedLimit?: number | null;
}

export interface AuthSession {
  accessToken: string;
  refreshToken?: string | null;
  expiresAtUnix: number;
  login?: string | null;
}

export interface DonateRole {
  role_title?: unknown;
  server_name?: unknown;
  server_id?: unknown;
  expires_at?: unknown;
}

export interface UserProfile {
  id?: number | null;
  uuid?: string | null;
  nickname?: string | null;
  email?: string | null;
  roleId?: number | null;
  roleName?: string | null;
  roleColor?: string | null;
  money?: number | null;
  donateRoles?: unknown[] | null;
}

export interface ServerProfile {
  name: string;
  serverName?: string | null;
  description?: string | null;
  loader?: string | null;
  minecraftVersion?: string | null;
  version?: string | null;
  imageUrl?: string | null;
  requiredRoleId?: number | null;
  manifestUrl?: string | null;
  buildUrl?: string | null;
  onlineHost?: string | null;
  onlinePort?: string | null;
  online?: boolean | null;
  playersOnline?: number | null;
  playersMax?: number | null;
  /** Accepted as a second spelling of `playersOnline`. */
  players_online?: number | null;
  /** Accepted as a second spelling of `playersMax`. */
  players_max?: number | null;
}

export interface NewsItem {
  id: number;
  title: string;
  summary?: string | null;
  content?: string | null;
  images?: string[] | null;
  createdAt?: string | null;
}

export interface OptionalModFile {
  path?: string | null;
  url: string;
  sha256?: string | null;
  size?: number | null;
}

export interface OptionalMod {
  id: string;
  title: string;
  description?: string | null;
  category?: string | null;
  imageUrl?: string | null;
  profiles?: string[] | null;
  files: OptionalModFile[];
}

export interface OptionalModResponse {
  mods: OptionalMod[];
  selected: string[];
}

export interface DownloadProgress {
  stage: string;
  percent: number;
  detail?: string | null;
  speed?: string | null;
  /** Bytes of the current download phase done so far; present only while downloading. */
  bytesDone?: number | null;
  /** Bytes of the current download phase in all. */
  bytesTotal?: number | null;
  /** What the player waits for ("files", "java"): the UI words it; the detail is for the log. */
  step?: string | null;
  /** How fast the current download moves, over all its transfers at once. */
  bytesPerSecond?: number | null;
}

/** The last catalogue that loaded, kept by the core for outages. */
export interface CachedCatalogue {
  assemblies: ServerProfile[];
  savedAtUnix: number;
  offline: boolean;
}

export interface AuthResult {
  session: AuthSession;
  profile: UserProfile;
}

export interface RestoredSession {
  session: AuthSession | null;
  profile: UserProfile | null;
}

export interface AuthPayload {
  login: string;
  password: string;
  remember: boolean;
  totpCode?: string | null;
}

export interface RegisterPayload {
  login: string;
  email: string;
  password: string;
  confirmPassword: string;
}

export interface LaunchRequest {
  profile: ServerProfile;
  session: AuthSession;
  login: string;
  password: string;
  settings: LauncherSettings;
}

export interface DiscordActivityPayload {
  details?: string | null;
  state?: string | null;
  startTimestamp?: number | null;
  largeImageKey?: string | null;
  largeImageText?: string | null;
  smallImageKey?: string | null;
  smallImageText?: string | null;
}

export interface LauncherUpdateInfo {
  currentVersion: string;
  version: string;
  body?: string | null;
  dateUnix?: number | null;
  target: string;
  downloadUrl: string;
  mandatory: boolean;
}

/** Payload of "debug-console://sync", sent from the main window to the console window. */
export interface DebugConsoleSync {
  lines: string[];
  language: string;
  selectedProfileName: string | null;
  isLaunching: boolean;
  /** The game started by this launcher is running. */
  gameRunning: boolean;
}
