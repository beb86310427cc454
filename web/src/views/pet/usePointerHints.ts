// Keeps the native side told where the pet page's hints are: measured once per frame after
// anything under `root` changes, moves or finishes an animation, or the window resizes.
import { type RefObject, useEffect } from 'react';

import { HINT_SELECTOR, type HintRegionReporter, hintRegionsOf } from './hintRegions';

export function measureHints(root: ParentNode): ReturnType<typeof hintRegionsOf> {
  return hintRegionsOf(
    Array.from(root.querySelectorAll(HINT_SELECTOR), (element) => element.getBoundingClientRect()),
  );
}

export function usePointerHints(
  root: RefObject<HTMLElement | null>,
  reporter: HintRegionReporter,
): void {
  useEffect(() => {
    const element = root.current;
    if (element === null) {
      return;
    }
    let frame: number | null = null;
    const measure = () => {
      frame = null;
      reporter.update(measureHints(element));
    };
    const soon = () => {
      if (frame === null) {
        frame = requestAnimationFrame(measure);
      }
    };
    const mutations = new MutationObserver(soon);
    mutations.observe(element, { subtree: true, childList: true, attributes: true });
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    sizes?.observe(element);
    element.addEventListener('transitionend', soon);
    element.addEventListener('animationend', soon);
    window.addEventListener('resize', soon);
    soon();
    return () => {
      if (frame !== null) {
        cancelAnimationFrame(frame);
      }
      mutations.disconnect();
      sizes?.disconnect();
      element.removeEventListener('transitionend', soon);
      element.removeEventListener('animationend', soon);
      window.removeEventListener('resize', soon);
    };
  }, [root, reporter]);
}
