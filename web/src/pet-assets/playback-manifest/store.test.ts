import { describe, expect, it } from 'vitest';

import { HASH_A, manifest, memoryArea, RELEASE_A } from '../testing/fixtures';
import { checkLkgRecord, checkRejectedRecord, manifestStore } from './store';
import { manifestIdentity } from './schema';

const lkg = {
  schema: 1,
  response: manifest('cat'),
  etag: ' "m1" ',
  lastFetchedAtMs: 1000,
  lastCheckedAtMs: 2000,
};

const rejected = {
  schema: 1,
  etag: '"m2"',
  releaseId: RELEASE_A,
  contentHash: null,
  manifestHash: HASH_A,
  reason: 'runtime-incompatible',
  rejectedAtMs: 3000,
};

describe('stored playback manifest records', () => {
  it('keeps the accepted record with its ETag trimmed', () => {
    expect(checkLkgRecord('cat', lkg).etag).toBe('"m1"');
  });

  it.each([
    [{ schema: 2 }, 'unsupported playback manifest LKG schema'],
    [{ etag: '  ' }, 'playback manifest LKG ETag is empty'],
    [{ lastFetchedAtMs: 0 }, 'playback manifest LKG fetch time is invalid'],
    [{ lastCheckedAtMs: Number.POSITIVE_INFINITY }, 'playback manifest LKG check time is invalid'],
    [{ response: manifest('dog') }, 'playback manifest LKG species mismatch'],
  ])('refuses an accepted record with %o: %s', (change, text) => {
    expect(() => checkLkgRecord('cat', { ...lkg, ...change })).toThrow(text);
  });

  it('refuses an accepted record whose response does not validate', () => {
    expect(() => checkLkgRecord('cat', { ...lkg, response: { manifest: {} } })).toThrow();
  });

  it.each([
    [{ schema: 0 }, 'unsupported rejected playback manifest schema'],
    [{ etag: '' }, 'rejected playback manifest ETag is empty'],
    [{ rejectedAtMs: -1 }, 'rejected playback manifest time is invalid'],
    [{ releaseId: 'not-a-uuid' }, 'rejected playback manifest release id is invalid'],
    [{ contentHash: HASH_A.toUpperCase() }, 'rejected playback manifest content hash is invalid'],
    [{ manifestHash: 'abc' }, 'rejected playback manifest hash is invalid'],
    [{ reason: 'semantic-invalid' }, 'rejected playback manifest reason is invalid'],
  ])('refuses a refused record with %o: %s', (change, text) => {
    expect(() => checkRejectedRecord({ ...rejected, ...change })).toThrow(text);
  });

  it('reads a stored record that breaks a rule, or is not JSON, as absent and removes it', () => {
    const memory = memoryArea();
    const store = manifestStore('cat', memory.area);
    memory.values.set('playback-manifest:cat:v1:lkg', JSON.stringify({ ...lkg, response: manifest('dog') }));
    memory.values.set('playback-manifest:cat:v1:rejected', '{not json');
    expect(store.readLkg()).toEqual({ record: null, removed: true });
    expect(store.readRejected()).toEqual({ record: null, removed: true });
    expect(memory.values.size).toBe(0);
  });

  it('writes only records that pass, under the species keys', () => {
    const memory = memoryArea();
    const store = manifestStore('cat', memory.area);
    store.writeRejected(checkRejectedRecord(rejected));
    expect(() => store.writeLkg({ ...checkLkgRecord('cat', lkg), lastCheckedAtMs: 0 })).toThrow(
      'playback manifest LKG check time is invalid',
    );
    expect([...memory.values.keys()]).toEqual(['playback-manifest:cat:v1:rejected']);
    expect(store.readRejected().record).toEqual(rejected);
  });

  it('reads the identity from configuration first, else from behavior', () => {
    const response = manifest('cat');
    expect(manifestIdentity(response).releaseId).toBe(RELEASE_A);
    const behaviorOnly = {
      manifest: {
        ...response.manifest,
        configuration: undefined,
        behavior: { releaseId: 'bad', contentHash: HASH_A },
      },
    };
    expect(manifestIdentity(behaviorOnly)).toEqual({
      releaseId: null,
      contentHash: HASH_A,
      manifestHash: HASH_A,
    });
    expect(manifestIdentity([1, 2])).toEqual({ releaseId: null, contentHash: null, manifestHash: null });
  });
});
