// Small valid documents for the tests; each test changes only what it is about.
import type { ManifestResponse } from '../playback-manifest/schema';
import type { ActiveResourceConfig, ResourceAsset, Species } from '../resource-config/schema';

export const HASH_A = 'a'.repeat(64);
export const HASH_B = 'b'.repeat(64);
export const RELEASE_A = '3f1c2b7e-9d41-4c8a-a0b3-5e6f7a8b9c0d';
export const RELEASE_B = '7d2e4f60-1a3b-4c5d-9e8f-0a1b2c3d4e5f';

export function asset(
  kind: ResourceAsset['kind'],
  slot: string,
  fields: Partial<ResourceAsset> = {},
): ResourceAsset {
  return {
    assetId: `${kind === 'pose_image' ? 'pose' : 'video'}:${slot}`,
    kind,
    slot,
    dependencies: [],
    required: true,
    requiredFor: [],
    generationPriority: 'P1',
    downloadPriority: 'P1',
    ...fields,
  };
}

export function resourceConfig(
  species: Species = 'cat',
  fields: { configHash?: string; daily?: ResourceAsset[]; wellness?: ResourceAsset[] } = {},
): ActiveResourceConfig {
  return {
    schemaVersion: 1,
    species,
    releaseId: RELEASE_A,
    versionNo: 3,
    configHash: fields.configHash ?? HASH_A,
    publishedAt: '2026-12-01T08:00:00.000Z',
    resources: {
      daily: {
        experience: 'daily',
        activation: 'pet_create',
        assets: fields.daily ?? [
          asset('pose_image', '03-sphinx'),
          asset('transition_video', '05-idle-sphinx-blink', { requiredFor: ['pet.display'] }),
        ],
        playback: {
          behaviorPhrases: [{ phraseId: 'rest', videoSlots: ['05-idle-sphinx-blink'] }],
        },
      },
      wellness: {
        experience: 'wellness',
        activation: 'pet_activation',
        assets: fields.wellness ?? [asset('transition_video', 'w-stretch', { required: false })],
        playback: {
          activities: [{ activityId: 'stretch', steps: [{ videoSlot: 'w-stretch', repeat: 2 }] }],
          handoff: null,
        },
      },
    },
  };
}

export function manifest(
  species: Species = 'cat',
  fields: { manifestHash?: string; releaseId?: string; endOfDay?: number } = {},
): ManifestResponse {
  return {
    manifest: {
      schemaVersion: 1,
      species,
      manifestHash: fields.manifestHash ?? HASH_A,
      configuration: { releaseId: fields.releaseId ?? RELEASE_A, contentHash: HASH_B, versionNo: 1 },
      daily: {
        periods: [
          { id: 'T1', startMinutes: 0, endMinutes: 720 },
          { id: 'T6', startMinutes: 720, endMinutes: fields.endOfDay ?? 1440 },
        ],
      },
    },
  };
}

// A storage area in memory that can be told to refuse writes.
export function memoryArea() {
  const values = new Map<string, string>();
  let refuseWrites = false;
  return {
    values,
    refuse(value: boolean) {
      refuseWrites = value;
    },
    area: {
      name: 'local' as const,
      read: (key: string) => values.get(key) ?? null,
      write: (key: string, text: string) => {
        if (refuseWrites) {
          return false;
        }
        values.set(key, text);
        return true;
      },
      remove: (key: string) => {
        values.delete(key);
      },
      keys: () => [...values.keys()],
    },
  };
}
