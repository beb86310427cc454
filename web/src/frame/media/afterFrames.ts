// Runs `callback` once `count` animation frames have passed, the sign that what was committed
// before has reached the screen. Returns a cancel function.
export function afterFrames(count: number, callback: () => void): () => void {
  let handle = 0;
  let cancelled = false;
  const step = (left: number) => {
    if (left === 0) {
      callback();
      return;
    }
    handle = requestAnimationFrame(() => {
      if (!cancelled) {
        step(left - 1);
      }
    });
  };
  step(count);
  return () => {
    cancelled = true;
    cancelAnimationFrame(handle);
  };
}
