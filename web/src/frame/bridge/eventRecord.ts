// What a handler receives for one delivered event.
export interface EventRecord<T = unknown> {
  readonly event: string;
  // The listener registration that delivered it.
  readonly id: number;
  readonly payload: T;
  // "native", or the label of the window that sent it (stamped by the native side).
  readonly source: string;
}

export type EventHandler<T = unknown> = (record: EventRecord<T>) => void;

// Removes the local handler at once, then drops the native registration. Never rejects.
export type UnlistenFn = () => Promise<void>;
