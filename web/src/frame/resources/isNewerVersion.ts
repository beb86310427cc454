const VERSION = /^\d+\.\d+\.\d+$/;

// Whether `candidate` is a later "major.minor.patch" than `current`. The numbers may exceed the
// safe integer range, so they compare as BigInt.
export function isNewerVersion(candidate: string, current: string): boolean {
  if (!VERSION.test(candidate) || !VERSION.test(current)) {
    return false;
  }
  const next = candidate.split('.').map(BigInt);
  const running = current.split('.').map(BigInt);
  for (let index = 0; index < 3; index += 1) {
    if (next[index] !== running[index]) {
      return next[index] > running[index];
    }
  }
  return false;
}
