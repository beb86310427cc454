// Small valid orchestration documents for the tests; each test changes only what it is about.
import { HASH_A, RELEASE_A } from '../testing/fixtures';
import type { Species } from '../resource-config/schema';
import { bundledOrchestration } from './bundled';
import type { Orchestration, ReleaseAnswer } from './schema';

export const RELEASE_ETAG = '"r1"';
export const V1_ETAG = '"o1"';

// The built-in orchestration under another version, as the back end's first protocol serves it.
export function firstProtocolDocument(species: Species = 'cat', version = 'server-1'): Orchestration {
  return { ...bundledOrchestration(species), version };
}

export function release(
  species: Species = 'cat',
  fields: { id?: string; contentHash?: string; orchestration?: Orchestration } = {},
): ReleaseAnswer {
  return {
    schemaVersion: 2,
    capability: 'orchestration-release-v2',
    release: {
      id: fields.id ?? RELEASE_A,
      versionNo: 4,
      contentHash: fields.contentHash ?? HASH_A,
      publishedAt: '2026-12-01T09:00:00.000Z',
    },
    orchestration: fields.orchestration ?? { ...bundledOrchestration(species), version: 'release-4' },
  };
}

// A release whose night pool leaves the pet curled up in a morning that cannot wake it.
export function stuckRelease(species: Species = 'cat', id?: string): ReleaseAnswer {
  const orchestration = bundledOrchestration(species);
  const periods = orchestration.periods.map((period) =>
    period.id === 'T2'
      ? { ...period, pool: period.pool.filter((entry) => entry.phraseId !== 'wake') }
      : period,
  );
  return release(species, { id, orchestration: { ...orchestration, version: 'stuck', periods } });
}
