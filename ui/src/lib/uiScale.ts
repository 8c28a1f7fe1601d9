// The UI's scale: 80 to 150 % in steps of 10, kept in the settings. The page
// zooms its root element; the desktop program grows the window to match.
import type { LauncherSettings } from '../bridge/records';

export const MIN_UI_SCALE = 80;
export const MAX_UI_SCALE = 150;
export const DEFAULT_UI_SCALE = 100;
const STEP = 10;

export const isUiScale = (n: unknown): n is number =>
  typeof n === 'number' && Number.isInteger(n) && n >= MIN_UI_SCALE && n <= MAX_UI_SCALE && n % STEP === 0;

/** The settings' scale; 100 for a record written before the setting existed. */
export const uiScaleOf = (settings: Pick<LauncherSettings, 'uiScale'> | null | undefined): number =>
  isUiScale(settings?.uiScale) ? settings.uiScale : DEFAULT_UI_SCALE;

/** One step up (1) or down (-1), held inside the range; 0 goes back to 100. */
export function stepUiScale(current: number, direction: 1 | -1 | 0): number {
  if (direction === 0) return DEFAULT_UI_SCALE;
  return Math.min(MAX_UI_SCALE, Math.max(MIN_UI_SCALE, current + direction * STEP));
}

/**
 * The step Ctrl with a key asks for: plus (also "=" unshifted), minus, zero,
 * on the main keys or the keypad; null for any other key. Physical keys, so
 * every layout gets the same ones.
 */
export function scaleKey(e: Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'metaKey'>): 1 | -1 | 0 | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  switch (e.code) {
    case 'Equal':
    case 'NumpadAdd':
      return 1;
    case 'Minus':
    case 'NumpadSubtract':
      return -1;
    case 'Digit0':
    case 'Numpad0':
      return 0;
    default:
      return null;
  }
}

/** Zooms the whole page; CSS zoom lays the page out again at the new size, so text stays sharp. */
export function applyUiScale(percent: number, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('zoom', percent === DEFAULT_UI_SCALE ? '' : String(percent / 100));
}
