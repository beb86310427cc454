// Running skill watch requests of the pet window, which Ask's presentation interrupts. The
// skill watches register here when they start and unregister when they settle.
export const WATCH_INTERRUPTED_BY_ASK = 'Watch was interrupted by Ask.';

type FailWatch = (reason: string) => void;

const running = new Set<FailWatch>();

export function registerSkillWatch(fail: FailWatch): () => void {
  running.add(fail);
  return () => running.delete(fail);
}

export function interruptSkillWatches(reason: string): void {
  const failing = [...running];
  running.clear();
  failing.forEach((fail) => fail(reason));
}
