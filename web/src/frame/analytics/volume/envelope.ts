// What the volume stages hand to each other, and on to the analytics SDK at the end.
export type Properties = Record<string, unknown>;

export interface Envelope {
  event: string;
  properties: Properties;
  userId: string | null;
  deviceId: string | null;
  sessionId: number | null;
  time: number;
}

// Hands an envelope to the next stage (the last one sends it).
export type EnvelopeSink = (envelope: Envelope) => void;

export const VOLUME_POLICY = 'diagnostic-volume-v1';
export const TABLE_CAPACITY = 512;

export function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}
