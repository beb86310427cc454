// Results kept until the service acknowledges them, so that a result lost to a dropped
// connection is sent again, and a request the service repeats gets its answer again. Each result
// belongs to the account whose connection asked for it and goes only to that account's
// connections: another user signing in on this machine never receives it.
import type { InvocationResult } from './frames';

export const KEPT_RESULT_TTL_MS = 600_000;
export const KEPT_RESULTS_MAX_BYTES = 32 * 1024 * 1024;

interface Kept {
  readonly result: InvocationResult;
  readonly keptAt: number;
  readonly bytes: number;
  readonly account: string | null;
  // Sent on the connection of this generation; a newer connection sends it again.
  sentOn: number | null;
}

export class KeptResults {
  // Insertion order is age order.
  private readonly kept = new Map<string, Kept>();
  private bytes = 0;

  constructor(private readonly now: () => number) {}

  keep(invocationId: string, result: InvocationResult, account: string | null): void {
    this.drop(invocationId);
    const bytes = JSON.stringify(result).length * 2;
    this.kept.set(invocationId, { result, keptAt: this.now(), bytes, account, sentOn: null });
    this.bytes += bytes;
    this.expire();
    while (this.bytes > KEPT_RESULTS_MAX_BYTES && this.kept.size > 0) {
      this.drop(this.kept.keys().next().value as string);
    }
  }

  // The kept result of `account`'s request.
  get(invocationId: string, account: string | null): InvocationResult | undefined {
    this.expire();
    const entry = this.kept.get(invocationId);
    return entry !== undefined && entry.account === account ? entry.result : undefined;
  }

  markSent(invocationId: string, generation: number): void {
    const entry = this.kept.get(invocationId);
    if (entry !== undefined) {
      entry.sentOn = generation;
    }
  }

  acknowledge(invocationId: string): void {
    this.drop(invocationId);
  }

  // `account`'s results not yet sent on the connection of `generation`, oldest first.
  unsentOn(generation: number, account: string | null): [string, InvocationResult][] {
    this.expire();
    return [...this.kept]
      .filter(([, entry]) => entry.account === account && entry.sentOn !== generation)
      .map(([id, entry]) => [id, entry.result]);
  }

  get size(): number {
    return this.kept.size;
  }

  private expire(): void {
    const cutoff = this.now() - KEPT_RESULT_TTL_MS;
    for (const [id, entry] of this.kept) {
      if (entry.keptAt > cutoff) {
        break;
      }
      this.drop(id);
    }
  }

  private drop(invocationId: string): void {
    const entry = this.kept.get(invocationId);
    if (entry !== undefined) {
      this.kept.delete(invocationId);
      this.bytes -= entry.bytes;
    }
  }
}
