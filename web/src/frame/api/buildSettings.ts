// The settings fixed when the interface is built, read at every call so tests can stub them.
export interface BuildSettings {
  readonly apiBaseUrl: string;
  readonly channel: string;
  readonly buildId: string;
}

export function buildSettings(): BuildSettings {
  return {
    apiBaseUrl: import.meta.env.VITE_API_BASE_URL ?? '',
    channel: import.meta.env.VITE_BUILD_CHANNEL ?? '',
    buildId: import.meta.env.VITE_BUILD_ID ?? '',
  };
}

export const RELEASE_CHANNEL = 'prod';

const NAMED_CHANNELS: ReadonlySet<string> = new Set(['review', 'staging', 'alpha', 'dev']);

// The "X-Build-Channel" value of a channel, or null when the header is left out.
export function buildChannelHeaderValue(channel: string): string | null {
  if (channel === RELEASE_CHANNEL) {
    return 'release';
  }
  return NAMED_CHANNELS.has(channel) ? channel : null;
}

const SENDABLE_BUILD_ID = /^[\w.+:-]{1,80}$/;

export function isSendableBuildId(buildId: string): boolean {
  return SENDABLE_BUILD_ID.test(buildId);
}
