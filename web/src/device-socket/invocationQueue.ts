// The assistant's invocations as this device runs them: a few at a time, a bounded number
// waiting, each within its time limit. One still waiting when its limit passes never starts;
// one that finds no room is refused at once; one running is given what is left of its limit,
// so the native side stops it when the limit passes.
import type { InvocationResult } from './frames';

export const MAX_RUNNING_INVOCATIONS = 4;
export const MAX_WAITING_INVOCATIONS = 64;
// The longest delay a timer takes; a longer one fires at once, which would answer "timeout" while
// the command runs on. A longer limit therefore waits this long.
export const MAX_INVOCATION_WAIT_MS = 2 ** 31 - 1;

// Runs one invocation; `budgetMs` is what is left of its limit when it starts. May throw.
export type StartInvocation = (budgetMs: number) => Promise<InvocationResult>;

export function timedOut(timeoutMs: number): InvocationResult {
  return { success: false, error: { code: 'timeout', message: `invocation exceeded ${timeoutMs}ms` } };
}

export function busy(): InvocationResult {
  return {
    success: false,
    error: {
      code: 'internal',
      message: `device busy: ${MAX_WAITING_INVOCATIONS} invocations are already waiting`,
    },
  };
}

function failed(error: unknown): InvocationResult {
  return {
    success: false,
    error: { code: 'internal', message: error instanceof Error ? error.message : String(error) },
  };
}

export class InvocationQueue {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(
    private readonly now: () => number,
    private readonly maxRunning = MAX_RUNNING_INVOCATIONS,
    private readonly maxWaiting = MAX_WAITING_INVOCATIONS,
  ) {}

  runningCount(): number {
    return this.running;
  }

  waitingCount(): number {
    return this.waiting.length;
  }

  // Settles with the invocation's result, its time-out or its refusal; never rejects.
  submit(timeoutMs: number, start: StartInvocation): Promise<InvocationResult> {
    const received = this.now();
    return new Promise<InvocationResult>((resolve) => {
      let settled = false;
      const settle = (result: InvocationResult) => {
        if (!settled) {
          settled = true;
          clearTimeout(timer);
          resolve(result);
        }
      };
      const begin = () => {
        this.running += 1;
        const budgetMs = Math.max(1, timeoutMs - (this.now() - received));
        let run: Promise<InvocationResult>;
        try {
          run = start(budgetMs);
        } catch (error) {
          run = Promise.reject(error);
        }
        void run.then(settle, (error: unknown) => settle(failed(error))).finally(() => {
          // The slot is held until the native side has answered, timed out or not.
          this.running -= 1;
          this.waiting.shift()?.();
        });
      };
      const timer = setTimeout(() => {
        const at = this.waiting.indexOf(begin);
        if (at >= 0) {
          this.waiting.splice(at, 1);
        }
        settle(timedOut(timeoutMs));
      }, Math.min(timeoutMs, MAX_INVOCATION_WAIT_MS));
      if (this.running < this.maxRunning) {
        begin();
      } else if (this.waiting.length < this.maxWaiting) {
        this.waiting.push(begin);
      } else {
        settle(busy());
      }
    });
  }
}
