// The analytics service's web SDK, behind the few operations the interface uses, so tests
// can stand in for it.
import type { Types } from '@amplitude/analytics-browser';

export interface SdkEvent {
  event_type: string;
  event_properties?: Record<string, unknown>;
  app_version?: string;
  time?: number;
}

export interface BeforePlugin {
  name: string;
  type: 'before';
  execute(event: SdkEvent): Promise<SdkEvent | null>;
}

export interface TrackOptions {
  insert_id?: string;
  session_id?: number;
  time?: number;
  user_id?: string;
  device_id?: string;
}

export interface AnalyticsSdk {
  init(apiKey: string): Promise<void>;
  add(plugin: BeforePlugin): Promise<void>;
  // Resolves to the status code the service answered (0 when nothing was sent).
  track(event: string, properties: Record<string, unknown>, options?: TrackOptions): Promise<number>;
  setUserId(userId: string | undefined): void;
  getUserId(): string | undefined;
  getDeviceId(): string | undefined;
  getSessionId(): number | undefined;
  flush(): Promise<void>;
}

// Sessions are the only thing the SDK captures on its own.
export const SDK_OPTIONS = {
  autocapture: {
    sessions: true,
    pageViews: false,
    formInteractions: false,
    fileDownloads: false,
    elementInteractions: false,
    attribution: false,
  },
} as const;

export async function loadAmplitudeSdk(): Promise<AnalyticsSdk> {
  const { createInstance } = await import('@amplitude/analytics-browser');
  const client = createInstance();
  return {
    init: (apiKey) => client.init(apiKey, undefined, SDK_OPTIONS).promise,
    add: (plugin) => client.add(plugin as unknown as Types.Plugin).promise,
    track: async (event, properties, options) =>
      (await client.track(event, properties, options as Types.EventOptions | undefined).promise).code,
    setUserId: (userId) => client.setUserId(userId),
    getUserId: () => client.getUserId(),
    getDeviceId: () => client.getDeviceId(),
    getSessionId: () => client.getSessionId(),
    flush: () => client.flush().promise,
  };
}
