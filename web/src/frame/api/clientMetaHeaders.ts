import { invoke } from '../bridge';
import { buildChannelHeaderValue, buildSettings, isSendableBuildId } from './buildSettings';
import { CAPABILITIES_HEADER, CLIENT_CAPABILITIES } from './capabilities';

export type HeaderMap = Record<string, string>;

// The platform word of a user agent, checked in this order.
export function platformOf(userAgent: string): 'windows' | 'darwin' | 'linux' | null {
  if (/Windows/i.test(userAgent)) {
    return 'windows';
  }
  if (/Mac OS X|Macintosh/i.test(userAgent)) {
    return 'darwin';
  }
  if (/Linux|X11/i.test(userAgent)) {
    return 'linux';
  }
  return null;
}

async function appVersion(): Promise<string | null> {
  try {
    const version = await invoke<unknown>('plugin:app|version');
    if (typeof version !== 'string' || version === '') {
      throw new Error(`unexpected answer ${JSON.stringify(version)}`);
    }
    return version;
  } catch (error) {
    console.warn('[client-meta] failed to read app version:', error);
    return null;
  }
}

// A page's client meta header source. The first map that has the version is kept for the
// page's life; one without it is not kept, so the next call asks again.
export function createClientMetaHeaders(): () => Promise<HeaderMap> {
  let kept: Readonly<HeaderMap> | null = null;
  return async () => {
    if (kept !== null) {
      return { ...kept };
    }
    const headers: HeaderMap = { [CAPABILITIES_HEADER]: CLIENT_CAPABILITIES.join(',') };
    const version = await appVersion();
    if (version !== null) {
      headers['X-App-Version'] = version;
    }
    const platform = platformOf(navigator.userAgent);
    if (platform !== null) {
      headers['X-Platform'] = platform;
    }
    const { channel, buildId } = buildSettings();
    const channelValue = buildChannelHeaderValue(channel);
    if (channelValue !== null) {
      headers['X-Build-Channel'] = channelValue;
    }
    if (isSendableBuildId(buildId)) {
      headers['X-Build-Id'] = buildId;
    }
    if (version !== null) {
      kept = { ...headers };
    }
    return headers;
  };
}

// Each call returns a fresh copy that the caller may add to.
export const getClientMetaHeaders: () => Promise<HeaderMap> = createClientMetaHeaders();
