export type ResourceKind = 'generations' | 'skills' | 'assistant' | 'tutorial' | 'release';

export type ReleasePlatform = 'darwin' | 'windows' | 'linux';

// How often the features poll each kind when no push arrives.
export const RESOURCE_REFRESH_INTERVALS: Readonly<Record<ResourceKind, number>> = {
  generations: 120_000,
  skills: 60_000,
  assistant: 60_000,
  tutorial: 60_000,
  release: 86_400_000,
};

// The key of one resource: [account uid, kind, id] as JSON text. Pet kinds use the server pet
// id; release keys have no account and the platform word as id.
export function resourceKey(account: string, kind: ResourceKind, id: string): string {
  return JSON.stringify([account, kind, id]);
}

export function releaseKey(platform: ReleasePlatform): string {
  return resourceKey('', 'release', platform);
}

export interface ResourceKeyParts {
  readonly account: string;
  readonly kind: string;
  readonly id: string;
}

// The account, kind and id a key names, or null for text that is not a key.
export function parseResourceKey(key: string): ResourceKeyParts | null {
  let parts: unknown;
  try {
    parts = JSON.parse(key);
  } catch {
    return null;
  }
  if (
    !Array.isArray(parts) ||
    parts.length !== 3 ||
    !parts.every((part) => typeof part === 'string')
  ) {
    return null;
  }
  const [account, kind, id] = parts as [string, string, string];
  return { account, kind, id };
}
