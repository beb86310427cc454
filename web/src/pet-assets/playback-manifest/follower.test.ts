// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HASH_A, HASH_B, manifest, memoryArea, RELEASE_A, RELEASE_B } from '../testing/fixtures';
import type { FetchPlaybackManifest, PlaybackManifestFetchResult } from './fetchPlaybackManifest';
import {
  MANIFEST_REFRESH_MS,
  type ManifestState,
  type ManifestTriggers,
  type PlaybackManifestFollower,
  startPlaybackManifestFollower,
} from './follower';
import { type PlaybackRuntime, toPlaybackRuntime } from './runtimeForm';
import { manifestStore } from './store';

const START = 10_000_000;
const MINUTE = 60_000;
const LKG_KEY = 'playback-manifest:cat:v1:lkg';
const REJECTED_KEY = 'playback-manifest:cat:v1:rejected';

// A manifest whose day ends early cannot be put in the runtime's form.
const incompatible = () => manifest('cat', { endOfDay: 1000, releaseId: RELEASE_B, manifestHash: HASH_B });

describe('the pet window playback manifest', () => {
  let memory: ReturnType<typeof memoryArea>;
  let fetch: ReturnType<typeof vi.fn<FetchPlaybackManifest>>;
  let triggers: ManifestTriggers;
  let visible: boolean;
  let states: ManifestState<PlaybackRuntime>[];
  let follower: PlaybackManifestFollower<PlaybackRuntime> | null;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    memory = memoryArea();
    fetch = vi.fn<FetchPlaybackManifest>();
    visible = true;
    states = [];
    follower = null;
  });
  afterEach(() => {
    follower?.stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function storeLkg(response = manifest('cat'), checkedAtMs = START - MINUTE, etag = '"m1"') {
    memory.values.set(
      LKG_KEY,
      JSON.stringify({ schema: 1, response, etag, lastFetchedAtMs: checkedAtMs, lastCheckedAtMs: checkedAtMs }),
    );
  }

  function stored(key: string) {
    const text = memory.values.get(key);
    return text === undefined ? null : JSON.parse(text);
  }

  async function start() {
    follower = startPlaybackManifestFollower({
      species: 'cat',
      convert: toPlaybackRuntime,
      onState: (state) => states.push(state),
      fetch,
      store: manifestStore('cat', memory.area),
      watch: (given) => {
        triggers = given;
        return () => undefined;
      },
      isVisible: () => visible,
    });
    await vi.advanceTimersByTimeAsync(0);
    return follower;
  }

  const answer = (result: PlaybackManifestFetchResult) => fetch.mockResolvedValue(result);

  it('with nothing stored refreshes at once and accepts an updated manifest', async () => {
    answer({ kind: 'updated', response: manifest('cat'), etag: '"m1"' });
    const running = await start();
    expect(fetch).toHaveBeenCalledWith('cat', { etag: null });
    expect(stored(LKG_KEY)).toEqual({
      schema: 1,
      response: manifest('cat'),
      etag: '"m1"',
      lastFetchedAtMs: START,
      lastCheckedAtMs: START,
    });
    expect(running.state().runtime?.releaseId).toBe(RELEASE_A);
  });

  it('waits with a stored manifest until 5 minutes after its last check', async () => {
    storeLkg(manifest('cat'), START - 2 * MINUTE);
    answer({ kind: 'not-modified' });
    const running = await start();
    expect(running.state().runtime?.periods).toHaveLength(2);
    expect(fetch).not.toHaveBeenCalled();
    triggers.focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3 * MINUTE - 1);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledWith('cat', { etag: '"m1"' });
    expect(stored(LKG_KEY).lastCheckedAtMs).toBe(START + 3 * MINUTE);
  });

  it('a 503 changes nothing and the next refresh runs 5 minutes later', async () => {
    storeLkg(manifest('cat'), START - 6 * MINUTE);
    const before = memory.values.get(LKG_KEY);
    answer({ kind: 'unavailable', status: 503 });
    await start();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(memory.values.get(LKG_KEY)).toBe(before);
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
    await vi.advanceTimersByTimeAsync(MANIFEST_REFRESH_MS - 1);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('stores a manifest the runtime cannot use as refused, keeps the accepted one and asks with the refused ETag', async () => {
    storeLkg(manifest('cat'), START - 6 * MINUTE);
    answer({ kind: 'updated', response: incompatible(), etag: '"m2"' });
    const running = await start();
    expect(stored(REJECTED_KEY)).toEqual({
      schema: 1,
      etag: '"m2"',
      releaseId: RELEASE_B,
      contentHash: HASH_B,
      manifestHash: HASH_B,
      reason: 'runtime-incompatible',
      rejectedAtMs: START,
    });
    expect(stored(LKG_KEY).etag).toBe('"m1"');
    expect(running.state().record?.etag).toBe('"m1"');
    expect(running.state().runtime?.releaseId).toBe(RELEASE_A);

    answer({ kind: 'not-modified' });
    await vi.advanceTimersByTimeAsync(MANIFEST_REFRESH_MS);
    expect(fetch).toHaveBeenLastCalledWith('cat', { etag: '"m2"' });
    // A 304 for the refused ETag writes nothing.
    expect(stored(LKG_KEY).lastCheckedAtMs).toBe(START - 6 * MINUTE);
    expect(stored(REJECTED_KEY).rejectedAtMs).toBe(START);

    answer({ kind: 'updated', response: manifest('cat', { manifestHash: HASH_B }), etag: '"m3"' });
    await vi.advanceTimersByTimeAsync(MANIFEST_REFRESH_MS);
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
    expect(stored(LKG_KEY).etag).toBe('"m3"');
    expect(running.state().record?.etag).toBe('"m3"');
  });

  it('quarantines a stored manifest the runtime cannot use and waits 5 minutes unless the network returns', async () => {
    storeLkg(incompatible(), START - 60 * MINUTE, '"bad"');
    answer({ kind: 'not-modified' });
    const running = await start();
    expect(stored(REJECTED_KEY)).toMatchObject({
      etag: '"bad"',
      reason: 'runtime-incompatible',
      rejectedAtMs: START,
    });
    expect(running.state()).toMatchObject({ record: { etag: '"bad"' }, runtime: null });
    expect(console.warn).toHaveBeenCalledWith(
      '[pet:playback-manifest] quarantining cached runtime-incompatible LKG species=cat etag="bad"',
    );
    triggers.focus();
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(fetch).not.toHaveBeenCalled();
    triggers.online();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledWith('cat', { etag: '"bad"' });
    // The 304 answered the refused record's ETag, though it equals the accepted one's.
    expect(stored(LKG_KEY).lastCheckedAtMs).toBe(START - 60 * MINUTE);
  });

  it('removes a refused record with the ETag of a usable accepted manifest at start', async () => {
    storeLkg(manifest('cat'), START - MINUTE);
    memory.values.set(
      REJECTED_KEY,
      JSON.stringify({
        schema: 1,
        etag: '"m1"',
        releaseId: null,
        contentHash: null,
        manifestHash: HASH_A,
        reason: 'runtime-incompatible',
        rejectedAtMs: START - MINUTE,
      }),
    );
    await start();
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
  });

  it('remembers a body that is not JSON as refused with three nulls', async () => {
    answer({
      kind: 'rejected',
      etag: '"junk"',
      reason: 'wire-invalid',
      identity: { releaseId: null, contentHash: null, manifestHash: null },
    });
    const running = await start();
    expect(stored(REJECTED_KEY)).toMatchObject({
      etag: '"junk"',
      releaseId: null,
      contentHash: null,
      manifestHash: null,
      reason: 'wire-invalid',
    });
    expect(running.state()).toEqual({ record: null, runtime: null });
  });

  it('keeps state and last check when the refresh fails, and still tries 5 minutes later', async () => {
    storeLkg(manifest('cat'), START - 6 * MINUTE);
    fetch.mockRejectedValue(new Error('Could not reach the server for the playback manifest.'));
    const running = await start();
    expect(console.warn).toHaveBeenCalledWith(
      '[pet:playback-manifest] refresh failed; preserving current runtime species=cat:',
      new Error('Could not reach the server for the playback manifest.'),
    );
    expect(running.state().record?.etag).toBe('"m1"');
    // The last check is still the stored one, so a focus finds the refresh due.
    fetch.mockResolvedValue({ kind: 'not-modified' });
    triggers.focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('drops a trigger that arrives during a refresh and ignores focus while hidden', async () => {
    let finish: (result: PlaybackManifestFetchResult) => void = () => undefined;
    fetch.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    await start();
    triggers.online();
    triggers.online();
    expect(fetch).toHaveBeenCalledTimes(1);
    finish({ kind: 'unsupported' });
    await vi.advanceTimersByTimeAsync(0);
    visible = false;
    vi.setSystemTime(START + 6 * MINUTE);
    triggers.focus();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('warns a failed write and goes on with the accepted manifest', async () => {
    memory.refuse(true);
    answer({ kind: 'updated', response: manifest('cat'), etag: '"m1"' });
    const running = await start();
    expect(console.warn).toHaveBeenCalledWith(
      '[pet:playback-manifest] failed to cache LKG for cat:',
      expect.any(Error),
    );
    expect(running.state().record?.etag).toBe('"m1"');
  });

  it('after stop a refresh still writes its records but no longer changes the state', async () => {
    let finish: (result: PlaybackManifestFetchResult) => void = () => undefined;
    fetch.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const running = await start();
    running.stop();
    finish({ kind: 'updated', response: manifest('cat'), etag: '"m9"' });
    await vi.advanceTimersByTimeAsync(MANIFEST_REFRESH_MS * 2);
    expect(stored(LKG_KEY).etag).toBe('"m9"');
    expect(states).toEqual([]);
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
