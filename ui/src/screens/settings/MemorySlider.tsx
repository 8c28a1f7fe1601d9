import { formatMb } from '../../lib/format';
import { SLIDER_MIN_MB, SLIDER_STEP_MB, sliderFill, sliderPosition, sliderScale, sliderScaleValues, sliderValue } from '../../lib/memory';

interface Props {
  ramMb: number | null | undefined;
  max: number;
  language: string;
  label: string;
  onChange(value: number): void;
}

// The thumb's width in app.css: its centre travels half of it in from each end.
const THUMB_PX = 20;

export function MemorySlider({ ramMb, max, language, label, onChange }: Props) {
  const value = sliderValue(ramMb, max);
  const labels = sliderScale(max, language);
  return (
    <div class="memory-slider">
      <input type="range" min={SLIDER_MIN_MB} max={max} step={SLIDER_STEP_MB} value={value} aria-label={label}
        aria-valuetext={formatMb(value, language)} style={{ '--fill': `${sliderFill(value, max)}%` }}
        onInput={(e) => onChange(Number(e.currentTarget.value))} data-testid="ram-slider" />
      <ol class="memory-scale" aria-hidden="true" data-testid="ram-scale">
        {sliderScaleValues(max).map((mb, i) => (
          <li key={i} style={{ left: `calc(${THUMB_PX / 2}px + (100% - ${THUMB_PX}px) * ${sliderPosition(mb, max)})` }}>
            {labels[i]}
          </li>
        ))}
      </ol>
    </div>
  );
}
