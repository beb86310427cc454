// Pointer clicks on the pet ask for Ask in pairs: the second click within the interval of the
// first is a double click; a third starts over.
export const DOUBLE_CLICK_MS = 500;

export function doubleClickFilter(
  onDoubleClick: () => void,
  now: () => number = () => performance.now(),
): () => void {
  let first: number | null = null;
  return () => {
    const at = now();
    if (first !== null && at - first <= DOUBLE_CLICK_MS) {
      first = null;
      onDoubleClick();
      return;
    }
    first = at;
  };
}
