// Memory slider arithmetic. All values in megabytes.
import { formatGb } from './format';

export const SLIDER_MIN_MB = 1024;
export const SLIDER_STEP_MB = 256;
export const DEFAULT_SYSTEM_MB = 8192;
export const DEFAULT_RAM_MB = 4096;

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

export const SCALE_MARKS = 8;

/**
 * The slider values under the eight scale marks, evenly spread over the
 * slider's own range (minimum to maximum), so that each mark sits exactly
 * where the thumb stands at its value.
 */
export function sliderScaleValues(max: number): number[] {
  return Array.from({ length: SCALE_MARKS }, (_, i) => SLIDER_MIN_MB + ((max - SLIDER_MIN_MB) * i) / (SCALE_MARKS - 1));
}

/** The gigabyte labels of the scale marks. */
export function sliderScale(max: number, language: string | null | undefined): string[] {
  return sliderScaleValues(max).map((mb) => formatGb(mb, language));
}

/** Where the thumb's centre stands at `value`, as a fraction of the track (0 to 1). */
export function sliderPosition(value: number, max: number): number {
  return Math.min(1, Math.max(0, (value - SLIDER_MIN_MB) / Math.max(1, max - SLIDER_MIN_MB)));
}
