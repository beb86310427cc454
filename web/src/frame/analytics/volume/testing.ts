// Envelopes for the volume stage tests.
import type { Envelope, Properties } from './envelope';

export function envelope(event: string, properties: Properties, overrides: Partial<Envelope> = {}): Envelope {
  return {
    event,
    properties: { app_version: '3.1.1', build_id: 'b', app_session_id: 's', ...properties },
    userId: 'uid-1',
    deviceId: 'device-1',
    sessionId: 1,
    time: Date.now(),
    ...overrides,
  };
}
