import type { EventRecord } from './eventRecord';

type Handler = (record: EventRecord) => void;

// The page's own event handlers by registration id; the native side delivers every event
// for this window and the page picks the handlers by name.
export class ListenerTable {
  private readonly byId = new Map<number, { event: string; handler: Handler }>();

  add(id: number, event: string, handler: Handler): void {
    this.byId.set(id, { event, handler });
  }

  // True when the registration was still held.
  remove(id: number): boolean {
    return this.byId.delete(id);
  }

  dispatch(event: string, payload: unknown, source: string): void {
    // A snapshot, so handlers may release registrations (their own or others') while it runs.
    const targets = [...this.byId].filter(([, entry]) => entry.event === event);
    for (const [id, entry] of targets) {
      if (!this.byId.has(id)) {
        continue;
      }
      try {
        entry.handler({ event, id, payload, source });
      } catch (error) {
        console.error(`[bridge] handler for ${event} failed:`, error);
      }
    }
  }
}
