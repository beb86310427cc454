// The analytics SDK as the client sees it, recording what it is asked to do. Plugins run on
// every tracked event, as the real SDK runs them.
import type { AnalyticsSdk, BeforePlugin, SdkEvent, TrackOptions } from '../sdk';

export interface SentEvent {
  event: string;
  properties: Record<string, unknown>;
  options: TrackOptions | undefined;
  appVersion: string | undefined;
}

export function fakeSdk(status = 200) {
  const sent: SentEvent[] = [];
  const plugins: BeforePlugin[] = [];
  const state = { userId: undefined as string | undefined, initKey: null as string | null, flushes: 0 };
  const sdk: AnalyticsSdk = {
    init: async (key) => {
      state.initKey = key;
    },
    add: async (plugin) => {
      plugins.push(plugin);
    },
    track: async (event, properties, options) => {
      let record: SdkEvent | null = { event_type: event, event_properties: { ...properties }, time: options?.time };
      for (const plugin of plugins) {
        record = record === null ? null : await plugin.execute(record);
      }
      if (record !== null) {
        sent.push({ event, properties: record.event_properties ?? {}, options, appVersion: record.app_version });
      }
      return status;
    },
    setUserId: (userId) => {
      state.userId = userId;
    },
    getUserId: () => state.userId,
    getDeviceId: () => 'device-1',
    getSessionId: () => 42,
    flush: async () => {
      state.flushes += 1;
    },
  };
  return { sdk, sent, plugins, state };
}
