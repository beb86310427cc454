// Frame ids already handled, kept for ten minutes across restarts so that a frame the service
// sends again is not acted on twice.
export const SEEN_IDS_KEY = 'deviceSocket.seenIds';
export const SEEN_TTL_MS = 600_000;
export const SEEN_LIMIT = 2000;

export class SeenIds {
  // Insertion order is age order.
  private readonly seen = new Map<string, number>();

  constructor(
    private readonly storage: () => Storage,
    private readonly now: () => number,
  ) {
    try {
      const stored: unknown = JSON.parse(this.storage().getItem(SEEN_IDS_KEY) ?? '[]');
      if (Array.isArray(stored)) {
        const cutoff = this.now() - SEEN_TTL_MS;
        for (const entry of stored) {
          if (
            Array.isArray(entry) &&
            typeof entry[0] === 'string' &&
            typeof entry[1] === 'number' &&
            entry[1] > cutoff
          ) {
            this.seen.set(entry[0], entry[1]);
          }
        }
      }
    } catch {
      // An unreadable record only loses the memory of old frames.
    }
  }

  has(id: string): boolean {
    return this.seen.has(id);
  }

  get size(): number {
    return this.seen.size;
  }

  record(id: string): void {
    const now = this.now();
    this.seen.set(id, now);
    if (this.seen.size > SEEN_LIMIT) {
      for (const [oldId, at] of this.seen) {
        if (now - at <= SEEN_TTL_MS && this.seen.size <= SEEN_LIMIT) {
          break;
        }
        this.seen.delete(oldId);
      }
    }
    try {
      this.storage().setItem(SEEN_IDS_KEY, JSON.stringify([...this.seen]));
    } catch {
      // Failures are ignored: the memory still holds the ids for this run.
    }
  }
}
