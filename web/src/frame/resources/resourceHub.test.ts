// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deferred } from '../testing/deferred';
import { ResourceHub } from './resourceHub';
import { releaseKey, resourceKey } from './resourceKey';

const OWNER = 'uid-owner';
const OTHER = 'uid-other';
const CANCELLED = { name: 'AbortError', message: 'Resource observation cancelled' };

function push(businessType: string, args: Record<string, unknown>) {
  return {
    event: 'resource.state_changed.v1',
    content: { business_type: businessType, args },
  };
}

// Settles a promise for inspection without awaiting it.
function track<T>(promise: Promise<T>) {
  const state: { value?: T; error?: unknown; settled: boolean } = { settled: false };
  promise.then(
    (value) => Object.assign(state, { value, settled: true }),
    (error: unknown) => Object.assign(state, { error, settled: true }),
  );
  return state;
}

const flush = () => vi.advanceTimersByTimeAsync(0);

let hub: ResourceHub;
beforeEach(() => {
  vi.useFakeTimers();
  hub = new ResourceHub();
  hub.setAccount(OWNER);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('pushes', () => {
  it("a skills push raises the pet's skills revision and tells its watchers", () => {
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    const heard = vi.fn();
    const accountHeard = vi.fn();
    hub.subscribe(key, heard);
    hub.subscribeAccount(OWNER, accountHeard);

    hub.receive(OWNER, 'event-1', push('pet_skill_update', { pet_id: 'pet-1', skill_id: 's-1' }));
    expect(hub.revision(key)).toBe(1);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(accountHeard.mock.calls).toEqual([['skills', 'pet-1']]);

    // The same push again changes nothing.
    hub.receive(OWNER, 'event-1', push('pet_skill_update', { pet_id: 'pet-1', skill_id: 's-1' }));
    expect(hub.revision(key)).toBe(1);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['pet_daily_resources_update', 'generations'],
    ['pet_home_den_update', 'generations'],
    ['pet_skill_update', 'skills'],
    ['pet_assistant_resources_update', 'assistant'],
    ['pet_wellness_resources_update', null],
  ] as const)('%s invalidates the %s key', (businessType, kind) => {
    const accountHeard = vi.fn();
    hub.subscribeAccount(OWNER, accountHeard);
    hub.receive(OWNER, 'event-1', push(businessType, { pet_id: 'pet-7' }));
    for (const candidate of ['generations', 'skills', 'assistant', 'tutorial'] as const) {
      const expected = candidate === kind ? 1 : 0;
      expect(hub.revision(resourceKey(OWNER, candidate, 'pet-7'))).toBe(expected);
    }
    expect(accountHeard.mock.calls).toEqual(kind === null ? [] : [[kind, 'pet-7']]);
  });

  it.each([
    ['assistant_usage_update', { version: 1, revision: '4', policyRevision: '2' }],
    ['assistant_conversation_update', { conversation_id: 'c', event_id: 'e', sequence: 1 }],
    ['turn_status_update', { turn_id: 't', status: 'completed' }],
  ])('%s is left to other parts of the interface', (businessType, args) => {
    const accountHeard = vi.fn();
    hub.subscribeAccount(OWNER, accountHeard);
    hub.receive(OWNER, 'event-1', push(businessType, args));
    expect(accountHeard).not.toHaveBeenCalled();
  });

  it.each([
    ['another account', OTHER, push('pet_skill_update', { pet_id: 'pet-1' })],
    ['another event', OWNER, { ...push('pet_skill_update', { pet_id: 'pet-1' }), event: 'x' }],
    ['an unknown business type', OWNER, push('pet_fur_update', { pet_id: 'pet-1' })],
    ['no pet id', OWNER, push('pet_skill_update', {})],
    ['an empty pet id', OWNER, push('pet_skill_update', { pet_id: '' })],
    ['an extra field', OWNER, push('pet_skill_update', { pet_id: 'pet-1', colour: 'red' })],
    ['no content', OWNER, { event: 'resource.state_changed.v1' }],
    ['not an object', OWNER, 'pet_skill_update'],
  ])('a push with %s is ignored', (_case, account, payload) => {
    const accountHeard = vi.fn();
    hub.subscribeAccount(OWNER, accountHeard);
    hub.subscribeAccount(OTHER, accountHeard);
    hub.receive(account, 'event-1', payload);
    expect(accountHeard).not.toHaveBeenCalled();
    expect(hub.revision(resourceKey(OWNER, 'skills', 'pet-1'))).toBe(0);
    expect(hub.revision(resourceKey(OTHER, 'skills', 'pet-1'))).toBe(0);
  });

  it('nobody signed in takes no pushes', () => {
    hub.setAccount(null);
    const heard = vi.fn();
    hub.subscribeAccount('', heard);
    hub.receive('', 'event-1', push('pet_skill_update', { pet_id: 'pet-1' }));
    expect(heard).not.toHaveBeenCalled();
  });

  it.each([
    ['darwin', '3.2.0', true],
    ['darwin', '3.1.2', true],
    ['darwin', '3.1.1', false],
    ['darwin', '3.1.0', false],
    ['darwin', '3.2', false],
    ['windows', '3.2.0', false],
  ])('on darwin at 3.1.1, a release push for %s %s invalidates: %s', (platform, version, up) => {
    hub.setReleaseTarget('darwin', '3.1.1');
    hub.receive(OWNER, 'event-1', push('app_release_update', { platform, app_version: version }));
    expect(hub.revision(releaseKey('darwin'))).toBe(up ? 1 : 0);
    expect(hub.revision(releaseKey('windows'))).toBe(0);
  });

  it('a release push waits for a release target', () => {
    const release = { platform: 'linux', app_version: '9.0.0' };
    hub.receive(OWNER, 'event-1', push('app_release_update', release));
    expect(hub.revision(releaseKey('linux'))).toBe(0);
    hub.setReleaseTarget('linux', '1.0.0');
    hub.receive(OWNER, 'event-2', push('app_release_update', release));
    expect(hub.revision(releaseKey('linux'))).toBe(1);
  });

  it('remembers the last 2,000 push ids', () => {
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    const skills = push('pet_skill_update', { pet_id: 'pet-1' });
    for (let id = 0; id <= 2_000; id += 1) {
      hub.receive(OWNER, `event-${id}`, skills);
    }
    expect(hub.revision(key)).toBe(2_001);
    // event-0 was dropped for the 2,001st; event-1 to event-2000 are still known.
    hub.receive(OWNER, 'event-2000', skills);
    hub.receive(OWNER, 'event-1', skills);
    expect(hub.revision(key)).toBe(2_001);
    hub.receive(OWNER, 'event-0', skills);
    expect(hub.revision(key)).toBe(2_002);
  });

  it('a throwing listener does not silence the others', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    const after = vi.fn();
    hub.subscribe(key, () => {
      throw new Error('broken view');
    });
    hub.subscribe(key, after);
    hub.invalidate(key);
    expect(after).toHaveBeenCalledTimes(1);
  });

  it('unsubscribing stops the calls, also when done twice', () => {
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = hub.subscribe(key, first);
    const stopAccount = hub.subscribeAccount(OWNER, first);
    stopFirst();
    stopAccount();
    hub.subscribe(key, second);
    stopFirst();
    hub.invalidate(key);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('account change', () => {
  it('resets revisions and seen ids but keeps the listeners', () => {
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    const heard = vi.fn();
    hub.subscribe(key, heard);
    const skills = push('pet_skill_update', { pet_id: 'pet-1' });
    hub.receive(OWNER, 'event-1', skills);
    expect(hub.revision(key)).toBe(1);

    hub.setAccount(OTHER);
    expect(hub.revision(key)).toBe(0);
    hub.setAccount(OWNER);
    hub.receive(OWNER, 'event-1', skills);
    expect(hub.revision(key)).toBe(1);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('the same account again changes nothing', () => {
    const key = resourceKey(OWNER, 'skills', 'pet-1');
    hub.invalidate(key);
    hub.setAccount(OWNER);
    expect(hub.revision(key)).toBe(1);
  });

  it('cancels the reads in flight', async () => {
    const key = resourceKey(OWNER, 'generations', 'pet-1');
    let fetchSignal: AbortSignal | undefined;
    // Fails as fetch does when its signal aborts.
    const read = track(
      hub.read(key, (signal) => {
        fetchSignal = signal;
        return new Promise<string>((_, reject) => {
          signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        });
      }),
    );
    await flush();
    hub.setAccount(OTHER);
    await flush();
    expect(fetchSignal?.aborted).toBe(true);
    expect(read.error).toMatchObject(CANCELLED);
  });

  it("drops a result that arrives after the account changed", async () => {
    const answer = deferred<string>();
    const read = track(hub.read(resourceKey(OWNER, 'skills', 'pet-1'), () => answer.promise));
    await flush();
    hub.setAccount(OTHER);
    answer.resolve("the old account's skills");
    await flush();
    expect(read.value).toBeUndefined();
    expect(read.error).toMatchObject(CANCELLED);
  });

  it('a read that waited for the network through an account change is cancelled', async () => {
    hub.setAvailable(false);
    const fetcher = vi.fn(async () => 'old account data');
    const read = track(hub.read(resourceKey(OWNER, 'skills', 'pet-1'), fetcher));
    hub.setAccount(OTHER);
    hub.setAvailable(true);
    await flush();
    expect(read.error).toMatchObject(CANCELLED);
    expect(fetcher).not.toHaveBeenCalled();
  });
});

describe('read', () => {
  const key = resourceKey(OWNER, 'generations', 'pet-1');

  it('shares one fetch among concurrent callers', async () => {
    const answer = deferred<string>();
    const fetcher = vi.fn(() => answer.promise);
    const first = hub.read(key, fetcher);
    const second = hub.read(key, fetcher);
    await flush();
    answer.resolve('generations v1');
    await expect(Promise.all([first, second])).resolves.toEqual([
      'generations v1',
      'generations v1',
    ]);
    expect(fetcher).toHaveBeenCalledTimes(1);

    // Settled reads are not shared any more.
    fetcher.mockResolvedValueOnce('generations v2');
    await expect(hub.read(key, fetcher)).resolves.toBe('generations v2');
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it('fetches again when a push overtakes the fetch', async () => {
    const answers = [deferred<string>(), deferred<string>()];
    const fetcher = vi.fn(() => answers[fetcher.mock.calls.length - 1].promise);
    const read = track(hub.read(key, fetcher));
    await flush();
    hub.receive(OWNER, 'event-1', push('pet_daily_resources_update', { pet_id: 'pet-1' }));
    answers[0].resolve('stale');
    await flush();
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(read.settled).toBe(false);
    answers[1].resolve('fresh');
    await flush();
    expect(read.value).toBe('fresh');
  });

  it('gives every caller the fetch error, without retrying', async () => {
    const failure = new Error('HTTP 500');
    const fetcher = vi.fn(() => Promise.reject(failure));
    const results = await Promise.allSettled([hub.read(key, fetcher), hub.read(key, fetcher)]);
    expect(results).toEqual([
      { status: 'rejected', reason: failure },
      { status: 'rejected', reason: failure },
    ]);
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it("one caller's abort leaves the shared fetch to the others", async () => {
    const answer = deferred<string>();
    let fetchSignal: AbortSignal | undefined;
    const fetcher = (signal: AbortSignal) => {
      fetchSignal = signal;
      return answer.promise;
    };
    const leaving = new AbortController();
    const left = track(hub.read(key, fetcher, leaving.signal));
    const staying = track(hub.read(key, fetcher));
    await flush();
    leaving.abort();
    await flush();
    expect(left.error).toMatchObject(CANCELLED);
    expect(fetchSignal?.aborted).toBe(false);
    answer.resolve('for the one who stayed');
    await flush();
    expect(staying.value).toBe('for the one who stayed');
  });

  it('an aborted caller never starts a fetch', async () => {
    const controller = new AbortController();
    controller.abort();
    const fetcher = vi.fn(async () => 'x');
    await expect(hub.read(key, fetcher, controller.signal)).rejects.toMatchObject({
      name: 'AbortError',
    });
    expect(fetcher).not.toHaveBeenCalled();
  });
});

describe('availability', () => {
  const owned = resourceKey(OWNER, 'skills', 'pet-1');
  const ownedCounted = resourceKey(OWNER, 'generations', 'pet-2');
  const foreign = resourceKey(OTHER, 'skills', 'pet-3');
  const release = releaseKey('linux');

  it('parks reads until the back end is available again', async () => {
    hub.setAvailable(false);
    expect(hub.isAvailable()).toBe(false);
    const fetcher = vi.fn(async () => 'skills');
    const read = track(hub.read(owned, fetcher));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetcher).not.toHaveBeenCalled();
    hub.setAvailable(true);
    await flush();
    expect(read.value).toBe('skills');
  });

  it('recovers 250 ms after it returns: every owner key and release key once', async () => {
    const heard = vi.fn();
    const accountHeard = vi.fn();
    for (const key of [owned, foreign, release]) {
      hub.subscribe(key, () => heard(key));
    }
    hub.invalidate(ownedCounted);
    hub.subscribeAccount(OWNER, accountHeard);
    heard.mockClear();
    accountHeard.mockClear();

    hub.setAvailable(false);
    hub.setAvailable(true);
    await vi.advanceTimersByTimeAsync(249);
    expect(heard).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(heard.mock.calls.map(([key]) => key).sort()).toEqual([owned, release].sort());
    expect(hub.revision(ownedCounted)).toBe(2);
    expect(hub.revision(foreign)).toBe(0);
    expect(accountHeard.mock.calls).toEqual(
      expect.arrayContaining([
        ['skills', 'pet-1'],
        ['generations', 'pet-2'],
        ['generations', ''],
      ]),
    );
    expect(accountHeard.mock.calls.at(-1)).toEqual(['generations', '']);
    expect(accountHeard).toHaveBeenCalledTimes(3);
  });

  it('a loss within the 250 ms cancels the recovery', async () => {
    const heard = vi.fn();
    hub.subscribe(owned, heard);
    hub.setAvailable(false);
    hub.setAvailable(true);
    await vi.advanceTimersByTimeAsync(100);
    hub.setAvailable(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(heard).not.toHaveBeenCalled();
  });

  it('one recovery at a time', async () => {
    const heard = vi.fn();
    hub.subscribe(owned, heard);
    hub.recover();
    await vi.advanceTimersByTimeAsync(200);
    hub.recover();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('without an owner only the release keys are reconciled', () => {
    const heard = vi.fn();
    hub.setAccount(null);
    hub.subscribe(owned, () => heard(owned));
    hub.subscribe(release, () => heard(release));
    hub.reconcile();
    expect(heard.mock.calls).toEqual([[release]]);
  });

  it('follows the browser going offline and waits for its "online" event', async () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(hub.isAvailable()).toBe(false);
    const waiting = track(hub.whenAvailable());
    await flush();
    expect(waiting.settled).toBe(false);
    online.mockReturnValue(true);
    window.dispatchEvent(new Event('online'));
    await flush();
    expect(waiting.settled).toBe(true);
    expect(waiting.error).toBeUndefined();
  });

  it('reads from a back end on loopback while the browser is offline', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const local = new ResourceHub({ backendOnLoopback: () => true });
    local.setAccount(OWNER);
    const read = track(local.read(resourceKey(OWNER, 'generations', 'pet-1'), async () => 'state'));
    await flush();
    expect(read.value).toBe('state');
    // The back end found down still counts.
    local.setAvailable(false);
    expect(local.isAvailable()).toBe(false);
  });

  it('an abort ends the wait for availability', async () => {
    hub.setAvailable(false);
    const controller = new AbortController();
    const waiting = track(hub.whenAvailable(controller.signal));
    controller.abort();
    await flush();
    expect(waiting.error).toMatchObject(CANCELLED);
  });
});

describe('wait', () => {
  const key = resourceKey(OWNER, 'tutorial', 'pet-1');

  it('ends at the next invalidation', async () => {
    const waiting = track(hub.wait(key, 0, 60_000));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(waiting.settled).toBe(false);
    hub.invalidate(key);
    await flush();
    expect(waiting.settled).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('ends when the time is up', async () => {
    const waiting = track(hub.wait(key, 0, 60_000));
    await vi.advanceTimersByTimeAsync(59_999);
    expect(waiting.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(waiting.settled).toBe(true);
  });

  it('returns at once when the revision moved on already, once available', async () => {
    hub.invalidate(key);
    hub.setAvailable(false);
    const waiting = track(hub.wait(key, 0, 60_000));
    await vi.advanceTimersByTimeAsync(0);
    expect(waiting.settled).toBe(false);
    hub.setAvailable(true);
    await flush();
    expect(waiting.settled).toBe(true);
  });

  it('rejects when aborted', async () => {
    const controller = new AbortController();
    const waiting = track(hub.wait(key, 0, 60_000, controller.signal));
    controller.abort();
    await flush();
    expect(waiting.error).toMatchObject({ name: 'AbortError' });
    expect(vi.getTimerCount()).toBe(0);
  });
});
