import { SLIDER_MIN_MB, SLIDER_STEP_MB, sliderFill, sliderScale, sliderValue } from '../../lib/memory';
import { formatMb } from '../../lib/format';

interface Props {
  ramMb: number | null | undefined;
  max: number;
  language: string;
  label: string;
  onChange(value: number): void;
}

export function MemorySlider({ ramMb, max, language, label, onChange }: Props) {
  const value = sliderValue(ramMb, max);
  return (
    <div class="memory-slider">
      <input type="range" min={SLIDER_MIN_MB} max={max} step={SLIDER_STEP_MB} value={value} aria-label={label}
        aria-valuetext={formatMb(value, language)} style={{ '--fill': `${sliderFill(value, max)}%` }}
        onInput={(e) => onChange(Number(e.currentTarget.value))} data-testid="ram-slider" />
      <ol class="memory-scale" aria-hidden="true" data-testid="ram-scale">
        {sliderScale(max, language).map((mark, i) => (
          <li key={i}>{mark}</li>
        ))}
      </ol>
    </div>
  );
}
