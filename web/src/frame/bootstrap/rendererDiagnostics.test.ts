// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { absentPageServices, type PageServices } from './pageServices';
import {
  type RendererLifecycleDiagnostic,
  rendererLifecycleDiagnosticSchema,
} from './rendererDiagnosticRecord';
import {
  ACK_EVENT,
  DIAGNOSTIC_EVENT,
  installRendererLifecycleDiagnostics,
  type RendererDiagnostics,
  rendererDiagnosticMatchesAccount,
  type RendererLifecycleObserver,
  rendererLifecycleObserver,
  TRACKED_EVENT,
} from './rendererDiagnostics';
import type { DiagnosticsRoute } from './windowKind';

const PET_RECORD: RendererLifecycleDiagnostic = {
  diagnostics_version: 1,
  event_id: '6f1c1b57-52a4-4f0c-9f55-2f7b8f8f2a11',
  document_id: '0e6b7f3c-7d3a-4a53-8e0e-2b5d1e0c9b22',
  occurred_at_ms: 1_700_000_000_000,
  webview_route: 'pet',
  producer_build_id: 'build-1',
  producer_account_uid: null,
  signal: 'react_uncaught',
  operation: null,
  reason_code: 'exception',
  renderer_instance_id: null,
  display_attempt_id: null,
  pet_id: 'pet-1',
  source_slot: null,
  attempt_finished: null,
  pet_count: 1,
  pet_enabled: true,
  move_in_suppressed: false,
  visibility_state: 'visible',
  related_error_id: null,
  error_name: 'Error',
  error_detail: 'boom',
};

const SNAPSHOT = {
  pet_id: 'pet-1',
  display_attempt_id: 'attempt-1',
  source_slot: 'idle',
  attempt_finished: false,
};

describe('renderer lifecycle diagnostics', () => {
  let bridge: FakeBridge;
  let installed: RendererDiagnostics | undefined;
  let services: PageServices;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    services = { ...absentPageServices, buildId: () => 'build-1' };
  });
  afterEach(() => {
    installed?.dispose();
    installed = undefined;
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function install(route: DiagnosticsRoute) {
    bridge = createFakeBridge({ label: route });
    installed = installRendererLifecycleDiagnostics(route, { services, window, document });
    await bridge.settle();
    return installed;
  }

  function sent(): RendererLifecycleDiagnostic[] {
    return bridge.emitted
      .filter((emit) => emit.event === DIAGNOSTIC_EVENT && emit.target === 'main')
      .map((emit) => emit.payload as RendererLifecycleDiagnostic);
  }

  function distinct(records: RendererLifecycleDiagnostic[]) {
    return [...new Map(records.map((record) => [record.event_id, record])).values()];
  }

  it('reports a redacted, well-formed record; later records link to the root error', async () => {
    const { reactOptions } = await install('pet');
    reactOptions.onUncaughtError?.(new TypeError('cannot read /home/someone/pet.webm'), {});
    reactOptions.onCaughtError?.('plain text error', {});
    await bridge.settle();

    const [uncaught, caught] = sent();
    expect(rendererLifecycleDiagnosticSchema.parse(uncaught)).toEqual(uncaught);
    expect(uncaught).toMatchObject({
      webview_route: 'pet',
      signal: 'react_uncaught',
      reason_code: 'exception',
      producer_build_id: 'build-1',
      error_name: 'TypeError',
      error_detail: 'cannot read <path>',
      related_error_id: null,
    });
    expect(caught).toMatchObject({
      signal: 'react_caught',
      error_name: null,
      error_detail: 'plain text error',
      related_error_id: uncaught.event_id,
      document_id: uncaught.document_id,
    });
    expect(console.error).toHaveBeenCalledTimes(2);
  });

  it('reports at most twenty errors per signal', async () => {
    const { reactOptions } = await install('main');
    for (let index = 0; index < 21; index += 1) {
      reactOptions.onUncaughtError?.(new Error(`error ${index}`), {});
    }
    window.dispatchEvent(new ErrorEvent('error', { message: 'script failed' }));
    await bridge.settle();

    const records = distinct(sent());
    expect(records.filter((record) => record.signal === 'react_uncaught')).toHaveLength(20);
    expect(records.filter((record) => record.signal === 'window_error')).toMatchObject([
      { error_detail: 'script failed' },
    ]);
  });

  it.each([
    // acknowledged after (ms), sends seen
    [undefined, 4],
    [249, 1],
    [999, 2],
    [2999, 3],
  ])('acknowledged after %s ms: sent %s times', async (ackAfter, sends) => {
    await install('screensaver');
    window.dispatchEvent(
      new PromiseRejectionEvent('unhandledrejection', {
        promise: Promise.resolve(),
        reason: new Error('lost'),
      }),
    );
    await bridge.settle();
    const [{ event_id: eventId, signal }] = sent();
    expect(signal).toBe('unhandled_rejection');
    if (ackAfter !== undefined) {
      vi.advanceTimersByTime(ackAfter);
      bridge.deliver(ACK_EVENT, eventId, 'main');
    }
    vi.advanceTimersByTime(10_000);
    await bridge.settle();
    expect(sent().filter((record) => record.event_id === eventId)).toHaveLength(sends);
  });

  it('keeps at most thirty records pending, and forgets each after its last send', async () => {
    const { reactOptions } = await install('pet');
    for (let index = 0; index < 20; index += 1) {
      reactOptions.onCaughtError?.(new Error('caught'), {});
      if (index < 11) {
        reactOptions.onRecoverableError?.(new Error('recoverable'), {});
      }
    }
    await bridge.settle();
    expect(distinct(sent())).toHaveLength(30);

    vi.advanceTimersByTime(3000);
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('later') }));
    await bridge.settle();
    expect(distinct(sent())).toHaveLength(31);
  });

  it.each([
    ['nothing else', () => {}, 'owner_unmounted_unknown'],
    [
      'an empty pet list',
      (o: Observer) => (o.parent = { ...o.parent, pet_count: 0 }),
      'pet_list_empty',
    ],
    ['the move-in presentation', (o: Observer) => (o.moveInSuppressed = true), 'move_in_gate'],
    ['a page exit', () => window.dispatchEvent(new Event('pagehide')), 'page_exit'],
    [
      'an uncaught root error',
      (o: Observer) => o.error('react_uncaught', new Error('x')),
      'react_root_error',
    ],
  ])('an unmount after %s gives reason %s', async (_name, before, reason) => {
    await install('pet');
    const observer = currentObserver();
    observer.parent = { account_uid: 'acct-1', pet_count: 2, pet_enabled: true, pet_id: 'pet-1' };
    const mount = observer.mount(() => SNAPSHOT);
    before(observer);
    mount.cleanup();
    await bridge.settle();
    const unmounted = distinct(sent()).filter((record) => record.signal === 'renderer_unmounted');
    expect(unmounted).toMatchObject([
      {
        reason_code: reason,
        producer_account_uid: 'acct-1',
        pet_id: 'pet-1',
        display_attempt_id: 'attempt-1',
        source_slot: 'idle',
        attempt_finished: false,
      },
    ]);
    expect(unmounted[0].renderer_instance_id).not.toBeNull();
  });

  it('an immediate re-run sends nothing; a later mount reports the remount', async () => {
    await install('pet');
    const observer = currentObserver();
    const first = observer.mount(() => SNAPSHOT);
    first.cleanup();
    first.cancelReplay();
    const second = observer.mount(() => SNAPSHOT);
    await bridge.settle();
    expect(sent()).toEqual([]);

    second.cleanup();
    await bridge.settle();
    observer.mount(() => SNAPSHOT);
    await bridge.settle();
    expect(distinct(sent()).map((record) => [record.signal, record.reason_code])).toEqual([
      ['renderer_unmounted', 'owner_unmounted_unknown'],
      ['renderer_remounted', 'renderer_recreated'],
    ]);
  });

  describe('in the main window', () => {
    let tracked: ReturnType<typeof vi.fn<PageServices['trackDiagnostic']>>;
    beforeEach(() => {
      tracked = vi.fn();
      services = {
        ...services,
        diagnosticsOutboxStarted: () => true,
        diagnosticAccount: () => 'acct-1',
        trackDiagnostic: tracked,
      };
    });

    function acks() {
      return bridge.emitted.filter((emit) => emit.event === ACK_EVENT);
    }

    it('records a diagnostic once and acknowledges every arrival to its window', async () => {
      await install('main');
      bridge.deliver(DIAGNOSTIC_EVENT, PET_RECORD, 'pet');
      bridge.deliver(DIAGNOSTIC_EVENT, PET_RECORD, 'pet');
      await bridge.settle();
      expect(tracked.mock.calls).toEqual([[TRACKED_EVENT, PET_RECORD]]);
      expect(acks()).toEqual([
        { event: ACK_EVENT, payload: PET_RECORD.event_id, target: 'pet' },
        { event: ACK_EVENT, payload: PET_RECORD.event_id, target: 'pet' },
      ]);
    });

    it('remembers the last two hundred ids only', async () => {
      await install('main');
      const ids = Array.from(
        { length: 201 },
        (_, index) => `00000000-0000-4000-8000-${String(index).padStart(12, '0')}`,
      );
      for (const id of [...ids, ids[0], ids[200]]) {
        bridge.deliver(DIAGNOSTIC_EVENT, { ...PET_RECORD, event_id: id }, 'pet');
      }
      expect(tracked).toHaveBeenCalledTimes(202);
    });

    it.each([
      ['an unknown key', { ...PET_RECORD, extra: 1 }, 0, 0],
      ['a bad route', { ...PET_RECORD, webview_route: 'ask' }, 0, 0],
      ['another account', { ...PET_RECORD, producer_account_uid: 'acct-2' }, 0, 1],
    ])(
      'a record with %s is tracked %s times and acknowledged %s times',
      async (_name, payload, tracks, acknowledged) => {
        await install('main');
        bridge.deliver(DIAGNOSTIC_EVENT, payload, 'pet');
        await bridge.settle();
        expect(tracked).toHaveBeenCalledTimes(tracks);
        expect(acks()).toHaveLength(acknowledged);
      },
    );

    it('takes nothing while the diagnostics outbox has not started', async () => {
      services = { ...services, diagnosticsOutboxStarted: () => false };
      await install('main');
      bridge.deliver(DIAGNOSTIC_EVENT, PET_RECORD, 'pet');
      await bridge.settle();
      expect(tracked).not.toHaveBeenCalled();
      expect(acks()).toEqual([]);
    });
  });

  it.each([
    [null, 'a', 'b', true],
    ['a', 'a', 'a', true],
    ['a', 'a', 'b', false],
    ['a', null, 'a', false],
  ])(
    'rendererDiagnosticMatchesAccount(%s, %s, %s) is %s',
    (producer, parent, diagnostic, expected) => {
      expect(rendererDiagnosticMatchesAccount(producer, parent, diagnostic)).toBe(expected);
    },
  );
});

type Observer = RendererLifecycleObserver;

function currentObserver(): Observer {
  const observer = rendererLifecycleObserver();
  if (observer === null) {
    throw new Error('no observer installed');
  }
  return observer;
}
