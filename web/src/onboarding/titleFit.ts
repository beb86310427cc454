// Fits a title's font size to its box: the largest size at which every line stays within the
// box's width and all lines within its height.
import { type RefObject, useLayoutEffect } from 'react';

export const TITLE_FIT_HALVINGS = 14;

// The styled size when it fits; else the best of 14 halvings between 0 and the styled size.
export function fitFontSize(
  fits: (size: number) => boolean,
  styledSize: number,
  halvings = TITLE_FIT_HALVINGS,
): number {
  if (fits(styledSize)) {
    return styledSize;
  }
  let low = 0;
  let high = styledSize;
  for (let step = 0; step < halvings; step += 1) {
    const middle = (low + high) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

// Each child of the element is one line, kept on one line by its styles.
function fitElement(element: HTMLElement): void {
  element.style.fontSize = '';
  const styled = Number.parseFloat(getComputedStyle(element).fontSize);
  if (!Number.isFinite(styled) || styled <= 0 || element.clientWidth === 0) {
    return;
  }
  const lines = Array.from(element.children) as HTMLElement[];
  const fits = (size: number) => {
    element.style.fontSize = `${size}px`;
    return (
      lines.every((line) => line.scrollWidth <= element.clientWidth) &&
      element.scrollHeight <= element.clientHeight
    );
  };
  element.style.fontSize = `${fitFontSize(fits, styled)}px`;
}

// Fits again when the text changes, when fonts finish loading and when the box resizes.
export function useFittedTitle(ref: RefObject<HTMLElement | null>, text: string): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) {
      return undefined;
    }
    let live = true;
    const refit = () => {
      if (live) {
        fitElement(element);
      }
    };
    refit();
    const fonts = document.fonts as FontFaceSet | undefined;
    fonts?.ready.then(refit, () => undefined);
    fonts?.addEventListener('loadingdone', refit);
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(refit) : null;
    observer?.observe(element);
    return () => {
      live = false;
      fonts?.removeEventListener('loadingdone', refit);
      observer?.disconnect();
    };
  }, [ref, text]);
}
