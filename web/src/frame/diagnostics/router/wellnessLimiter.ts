// At most 12 wellness events per key in a minute; the next admitted one says how many were
// held back.
import { BoundedMap } from './boundedMap';

export const WELLNESS_WINDOW_MS = 60_000;
export const WELLNESS_EVENTS_PER_WINDOW = 12;
const KEYS = 256;

interface Window {
  startedAt: number;
  admitted: number;
  suppressed: number;
}

export class WellnessLimiter {
  private readonly windows = new BoundedMap<string, Window>(KEYS);

  // The properties to send (with the held-back count when there is one), or null to drop.
  admit(
    key: readonly unknown[],
    properties: Record<string, unknown>,
    now: number,
  ): Record<string, unknown> | null {
    const id = JSON.stringify(key);
    const window = this.windows.get(id) ?? { startedAt: now, admitted: 0, suppressed: 0 };
    if (now < window.startedAt || now >= window.startedAt + WELLNESS_WINDOW_MS) {
      window.startedAt = now;
      window.admitted = 0;
    }
    this.windows.set(id, window);
    if (window.admitted >= WELLNESS_EVENTS_PER_WINDOW) {
      window.suppressed += 1;
      return null;
    }
    window.admitted += 1;
    if (window.suppressed === 0) {
      return properties;
    }
    const suppressed = window.suppressed;
    window.suppressed = 0;
    return { ...properties, suppressed_upload_count: suppressed };
  }
}
