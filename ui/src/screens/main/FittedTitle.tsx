import { useLayoutEffect, useRef, useState } from 'preact/hooks';

const MIN_SCALE = 0.7;

/** Scale at which text of `textWidth` fits a box of `boxWidth`, never below 0.7. */
export function fitScale(boxWidth: number, textWidth: number): number {
  if (textWidth <= boxWidth || textWidth <= 0) return 1;
  return Math.max(MIN_SCALE, boxWidth / textWidth);
}

/** A one-line heading that shrinks (down to 70 %) to fit its box. */
export function FittedTitle({ text }: { text: string }) {
  const boxRef = useRef<HTMLHeadingElement>(null);
  const textRef = useRef<HTMLSpanElement>(null);
  const [scale, setScale] = useState(1);

  useLayoutEffect(() => {
    const box = boxRef.current;
    const inner = textRef.current;
    if (!box || !inner) return;
    const measure = () => {
      // offsetWidth ignores transforms, so this is the natural text width.
      const next = fitScale(box.clientWidth, inner.offsetWidth);
      setScale((current) => (Math.abs(current - next) > 0.01 ? next : current));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [text]);

  return (
    <h1 class="fitted-title" ref={boxRef} data-scale={scale.toFixed(2)}>
      <span ref={textRef} style={{ transform: `scale(${scale})` }}>{text}</span>
    </h1>
  );
}
