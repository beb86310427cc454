import { httpsUrl } from '../encoding/httpsUrl';
import { buildSettings, RELEASE_CHANNEL } from './buildSettings';

export const LOCAL_DEVELOPMENT_BASE_URL = 'http://127.0.0.1:8080';

// Thrown instead of sending when a release build has no usable back-end address. It is a
// TypeError, as a failed fetch is, so callers take their ordinary offline path.
export class BackendAddressError extends TypeError {
  constructor(message: string) {
    super(message);
  }
}

let refusalReported = false;

function isHttps(address: string): boolean {
  return httpsUrl(address) !== null;
}

// The back end's base address, computed on every call. A release build never falls back to
// the plain-HTTP loopback address: tokens would leave the machine unencrypted or go nowhere.
export function apiBaseUrl(): string {
  const { apiBaseUrl: setting, channel } = buildSettings();
  const trimmed = setting.trim();
  const address = (trimmed === '' ? LOCAL_DEVELOPMENT_BASE_URL : trimmed).replace(/\/+$/, '');
  if (channel === RELEASE_CHANNEL && (trimmed === '' || !isHttps(address))) {
    const reason =
      trimmed === ''
        ? 'this release build has no back-end address'
        : `not an https address: ${address}`;
    if (!refusalReported) {
      refusalReported = true;
      console.error(`[api] back-end client disabled: ${reason}`);
    }
    throw new BackendAddressError(`Back-end client disabled: ${reason}`);
  }
  return address;
}

const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(['127.0.0.1', 'localhost', '[::1]']);

// Whether the back end runs on this machine's loopback (the local services), which answers
// with or without a network; false when the build has no usable address.
export function backendOnLoopback(): boolean {
  try {
    return onLoopback(apiBaseUrl());
  } catch {
    return false;
  }
}

// Whether `url` names this machine's loopback; false for an address that does not parse.
export function onLoopback(url: string): boolean {
  try {
    return LOOPBACK_HOSTS.has(new URL(url).hostname);
  } catch {
    return false;
  }
}
