// The Ask window's calls that must settle: past the deadline the caller stops waiting, and the
// error says which call it was.
export const ASK_OPERATION_DEADLINE_MS = 30_000;

export class AskOperationDeadlineError extends Error {
  constructor(readonly operation: string) {
    super(`Ask ${operation} did not settle before its deadline`);
    this.name = 'AskOperationDeadlineError';
  }
}

export function withAskDeadline<T>(
  operation: string,
  work: Promise<T>,
  ms: number = ASK_OPERATION_DEADLINE_MS,
): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new AskOperationDeadlineError(operation)), ms);
  });
  return Promise.race([work, deadline]).finally(() => clearTimeout(timer));
}
