// Pointer clicks on the pet ask for Ask in pairs: the second click within the desktop's
// double-click interval of the first is a double click; a third starts over.

// Until the desktop has answered with its interval, or when it cannot.
export const DEFAULT_DOUBLE_CLICK_MS = 500;

export function doubleClickFilter(
  onDoubleClick: () => void,
  intervalMs: () => number = () => DEFAULT_DOUBLE_CLICK_MS,
  now: () => number = () => performance.now(),
): () => void {
  let first: number | null = null;
  return () => {
    const at = now();
    if (first !== null && at - first <= intervalMs()) {
      first = null;
      onDoubleClick();
      return;
    }
    first = at;
  };
}
