export class TimeoutError extends Error {
  constructor(readonly ms: number) {
    super(`no answer within ${ms} ms`);
    this.name = 'TimeoutError';
  }
}

// Stops waiting for `work` after `ms`: rejects with a TimeoutError (or what `timedOut` makes)
// and ignores the late outcome. The bridge itself puts no limit on a command, so callers that
// must not wait forever race it against this.
export function withTimeout<T>(
  work: Promise<T>,
  ms: number,
  timedOut: () => unknown = () => new TimeoutError(ms),
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(timedOut()), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
