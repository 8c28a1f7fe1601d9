// Memory slider arithmetic. All values in megabytes.
import { formatGb } from './format';

export const SLIDER_MIN_MB = 1024;
export const SLIDER_STEP_MB = 256;
export const DEFAULT_SYSTEM_MB = 8192;
export const DEFAULT_RAM_MB = 4096;

const roundHalfUp = (x: number) => Math.floor(x + 0.5);
const toStep = (mb: number) => Math.max(2048, Math.floor(mb / SLIDER_STEP_MB) * SLIDER_STEP_MB);

/** What `get_system_memory_mb` answered, turned into the machine size used by the slider. */
export function normalizeSystemMemory(answer: unknown): number {
  return typeof answer === 'number' && Number.isFinite(answer) && answer > 0 ? toStep(answer) : DEFAULT_SYSTEM_MB;
}

export function sliderMax(systemMb: number): number {
  return toStep(systemMb);
}

export function sliderValue(ramMb: number | null | undefined, max: number): number {
  return Math.min(ramMb ?? DEFAULT_RAM_MB, max);
}

/** Percentage of the track left of the thumb. */
export function sliderFill(value: number, max: number): number {
  return Math.round(((value - SLIDER_MIN_MB) / Math.max(1, max - SLIDER_MIN_MB)) * 100);
}

/** Eight evenly spread gigabyte marks from 0 to the maximum (the first reads at least 1). */
export function sliderScale(max: number, language: string | null | undefined): string[] {
  return Array.from({ length: 8 }, (_, i) => {
    const m = roundHalfUp((max * i) / 7 / 1024);
    return formatGb(Math.max(1024, m * 1024), language);
  });
}
