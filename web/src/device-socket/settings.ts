// The connection settings of the device socket, fixed when it starts.
import { onLoopback, platformOf as headerPlatformOf } from '../frame/api';
import { invoke } from '../frame/bridge';

export type DevicePlatform = 'macos' | 'windows' | 'linux';

export const DEVICE_ID_KEY = 'deviceSocket.deviceId';
export const EPHEMERAL_DEVICE_ID = 'd_ephemeral';
const FALLBACK_VERSION = '0.0.0-dev';

export interface RelaySettings {
  readonly relayUrl: string;
  readonly stagingRelayUrl: string;
  readonly channel: string;
  readonly storageBucket: string;
  // Standard Base64 of the public key a relay reached without TLS signs its hello with.
  readonly relayProofKey: string;
}

export function relaySettings(): RelaySettings {
  return {
    relayUrl: import.meta.env.VITE_DEVICE_RELAY_URL ?? '',
    stagingRelayUrl: import.meta.env.VITE_DEVICE_RELAY_STAGING_URL ?? '',
    channel: import.meta.env.VITE_BUILD_CHANNEL ?? '',
    storageBucket: import.meta.env.VITE_FIREBASE_STORAGE_BUCKET ?? '',
    relayProofKey: import.meta.env.VITE_DEVICE_RELAY_PROOF_KEY ?? '',
  };
}

// The relay to connect to, or an error text. The socket carries the identity token, so the
// relay is an encrypted (wss) address whose certificate the engine checks; only a build other
// than a release may use a plain (ws) relay, and only on this machine's loopback, where the
// relay has to prove itself before anything it asks for is served (`needsProof`).
export function chooseRelayUrl(
  settings: RelaySettings,
): { ok: true; url: string; needsProof: boolean } | { ok: false; error: string } {
  const url = (settings.relayUrl.trim() || settings.stagingRelayUrl.trim()).trim();
  if (url === '') {
    return { ok: false, error: 'no device relay address is set' };
  }
  const scheme = url.slice(0, url.indexOf(':') + 1).toLowerCase();
  if (scheme === 'wss:') {
    return { ok: true, url, needsProof: false };
  }
  if (scheme === 'ws:' && settings.channel !== 'prod' && onLoopback(url)) {
    return { ok: true, url, needsProof: true };
  }
  if (scheme === 'ws:' && settings.channel !== 'prod') {
    return { ok: false, error: 'a plain ws device relay must be on this machine (127.0.0.1, localhost or [::1])' };
  }
  return { ok: false, error: `the device relay must be a wss address, not ${scheme || url}` };
}

// A stored id, or a new "d_" + 32 hex digits one; "d_ephemeral" when storage cannot be used.
export function readDeviceId(storage: () => Storage = () => window.localStorage): string {
  try {
    const area = storage();
    const stored = area.getItem(DEVICE_ID_KEY);
    if (stored !== null && stored !== '') {
      return stored;
    }
    const created = `d_${crypto.randomUUID().replaceAll('-', '').toLowerCase()}`;
    area.setItem(DEVICE_ID_KEY, created);
    return created;
  } catch {
    return EPHEMERAL_DEVICE_ID;
  }
}

// The protocol's names; an agent that names no known system counts as "linux".
export function platformOf(userAgent: string): DevicePlatform {
  const platform = headerPlatformOf(userAgent);
  return platform === 'darwin' ? 'macos' : (platform ?? 'linux');
}

// The release notices' name of the platform.
export function releasePlatformOf(platform: DevicePlatform): 'darwin' | 'windows' | 'linux' {
  return platform === 'macos' ? 'darwin' : platform;
}

export async function readAppVersion(): Promise<string> {
  try {
    const version = await invoke<unknown>('plugin:app|version');
    return typeof version === 'string' && version !== '' ? version : FALLBACK_VERSION;
  } catch {
    return FALLBACK_VERSION;
  }
}
