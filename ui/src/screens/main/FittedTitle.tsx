import { useLayoutEffect, useRef, useState } from 'preact/hooks';

const MIN_SCALE = 0.7;

/** Scale at which text of `textWidth` fits a box of `boxWidth`, never below 0.7. */
export function fitScale(boxWidth: number, textWidth: number): number {
  if (textWidth <= boxWidth || textWidth <= 0) return 1;
  return Math.max(MIN_SCALE, boxWidth / textWidth);
}

/**
 * A one-line heading that shrinks (down to 70 %) to fit its box, and ends in
 * an ellipsis when even that is too wide. The size changes the font itself,
 * not a transform, so the box clips and ellipsises the text it really shows;
 * the line is tall enough for the marks above Й, Ё and Ї.
 */
export function FittedTitle({ text }: { text: string }) {
  const boxRef = useRef<HTMLHeadingElement>(null);
  const measureRef = useRef<HTMLSpanElement>(null);
  const [scale, setScale] = useState(1);

  useLayoutEffect(() => {
    const box = boxRef.current;
    const measure = measureRef.current;
    if (!box || !measure) return;
    const fit = () => {
      // The hidden copy keeps the full size: its width is the natural text width.
      const next = fitScale(box.clientWidth, measure.offsetWidth);
      setScale((current) => (Math.abs(current - next) > 0.01 ? next : current));
    };
    fit();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(fit);
    observer.observe(box);
    return () => observer.disconnect();
  }, [text]);

  return (
    <div class="fitted-title-box">
      <h1 class="fitted-title" ref={boxRef} data-scale={scale.toFixed(2)} title={text}
        style={{ fontSize: `calc(var(--title-size) * ${scale})` }}>
        {text}
      </h1>
      <span class="fitted-title fitted-title--measure" ref={measureRef} aria-hidden="true">{text}</span>
    </div>
  );
}
