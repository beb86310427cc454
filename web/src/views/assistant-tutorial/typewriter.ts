// Reveals a text a few grapheme clusters at a time, so an emoji or a letter with its marks
// never shows half-drawn.
import { useEffect, useRef, useState } from 'react';

export const TYPEWRITER_TICK_MS = 30;

export function graphemes(text: string): string[] {
  if (typeof Intl !== 'undefined' && 'Segmenter' in Intl) {
    const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
    return Array.from(segmenter.segment(text), (part) => part.segment);
  }
  return Array.from(text);
}

export function prefersReducedMotion(): boolean {
  return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}

export interface TypewriterOptions {
  // Clusters revealed per tick; Infinity reveals the rest at once.
  readonly perTick: number;
  // Changing it starts again from nothing.
  readonly resetKey: string;
  readonly onDone?: () => void;
}

// How much of `text` is shown so far; empty while inactive.
export function useTypewriter(
  text: string,
  active: boolean,
  { perTick, resetKey, onDone }: TypewriterOptions,
): string {
  const [shown, setShown] = useState('');
  const shownRef = useRef('');
  const doneRef = useRef(onDone);
  doneRef.current = onDone;
  const keyRef = useRef(resetKey);

  useEffect(() => {
    const show = (value: string) => {
      shownRef.current = value;
      setShown(value);
    };
    if (!active) {
      show('');
      return undefined;
    }
    const clusters = graphemes(text);
    // Go on from what is shown while it still leads into the text; otherwise start over.
    let count =
      keyRef.current === resetKey && text.startsWith(shownRef.current)
        ? graphemes(shownRef.current).length
        : 0;
    keyRef.current = resetKey;
    show(clusters.slice(0, count).join(''));
    if (count >= clusters.length) {
      doneRef.current?.();
      return undefined;
    }
    const timer = setInterval(() => {
      count = Math.min(clusters.length, count + perTick);
      show(clusters.slice(0, count).join(''));
      if (count >= clusters.length) {
        clearInterval(timer);
        doneRef.current?.();
      }
    }, TYPEWRITER_TICK_MS);
    return () => clearInterval(timer);
  }, [text, active, perTick, resetKey]);

  return shown;
}
