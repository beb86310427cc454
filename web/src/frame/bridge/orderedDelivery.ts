// Hands numbered messages on in index order, whatever order they arrive in, and finishes once
// every message up to the end marker's index went out.
export class OrderedDelivery<T> {
  private next = 0;
  private readonly waiting = new Map<number, T>();
  private lastIndex: number | null = null;
  private done = false;

  constructor(
    private readonly deliver: (message: T) => void,
    private readonly finished: () => void,
  ) {}

  get isFinished(): boolean {
    return this.done;
  }

  push(index: number, message: T): void {
    if (this.done || index < this.next || this.waiting.has(index)) {
      return;
    }
    this.waiting.set(index, message);
    while (!this.done && this.waiting.has(this.next)) {
      const ready = this.waiting.get(this.next) as T;
      this.waiting.delete(this.next);
      this.next += 1;
      this.deliver(ready);
    }
    this.finishIfComplete();
  }

  end(lastIndex: number): void {
    if (this.done) {
      return;
    }
    this.lastIndex = lastIndex;
    this.finishIfComplete();
  }

  private finishIfComplete(): void {
    if (this.done || this.lastIndex === null || this.next <= this.lastIndex) {
      return;
    }
    this.done = true;
    this.waiting.clear();
    this.finished();
  }
}
