// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { pendingSnapshot, REVOKED_SNAPSHOT } from './gateSnapshot';
import { type AskPresentation, useAskPresentation } from './useAskPresentation';

let bridge: FakeBridge;
let presentation: AskPresentation;
const hooks = { focusComposer: vi.fn(), onMode: vi.fn(), onFresh: vi.fn() };

function Harness() {
  presentation = useAskPresentation(hooks);
  return null;
}

const ready = (accountId: string) => ({
  version: 6,
  available: true,
  admission: 'ready',
  accountId,
  mediaVersions: null,
  petId: null,
  petName: null,
  target: null,
});

async function deliver(event: string, payload: unknown, source = 'native') {
  await act(async () => {
    bridge.deliver(event, payload, source);
    await bridge.settle();
  });
}

async function mount(adopted = 4) {
  bridge.handle('get_ask_window_presentation_id', () => adopted);
  render(<Harness />);
  await act(() => bridge.settle());
}

const gateRequests = () => bridge.emitted.filter(({ event }) => event === 'ask://gate-snapshot-request');

beforeEach(() => {
  bridge = createFakeBridge({ label: 'ask' });
  bridge.handle('get_ask_panel_mode', () => 'bar');
  bridge.handle('complete_ask_close', () => true);
  Object.values(hooks).forEach((hook) => hook.mockReset());
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe('the Ask window presentation', () => {
  it('adopts the presentation shown before the page loaded: mode, focus and a gate request', async () => {
    await mount(4);
    expect(hooks.onMode).toHaveBeenCalledWith('bar');
    expect(hooks.focusComposer).toHaveBeenCalled();
    expect(gateRequests()).toEqual([
      { event: 'ask://gate-snapshot-request', payload: { version: 6 }, target: 'main' },
    ]);
    presentation.close();
    await act(() => bridge.settle());
    expect(bridge.callsTo('complete_ask_close')).toEqual([{ presentationId: 4 }]);
  });

  it.each<[string, unknown, string]>([
    ['an extra key', { presentationId: 5, version: 1, mode: 'bar' }, 'native'],
    ['version 2', { presentationId: 5, version: 2 }, 'native'],
    ['id 0', { presentationId: 0, version: 1 }, 'native'],
    ['a fraction', { presentationId: 5.5, version: 1 }, 'native'],
    ['another sender', { presentationId: 5, version: 1 }, 'main'],
  ])('ignores a presentation with %s', async (_, payload, source) => {
    await mount(0);
    await deliver('ask://presented', payload, source);
    expect(bridge.callsTo('get_ask_panel_mode')).toEqual([]);
    expect(gateRequests()).toEqual([]);
  });

  it('closes on a close request for the current id from native only', async () => {
    await mount(4);
    await deliver('ask://close-requested', { presentationId: 4, version: 1 }, 'main');
    await deliver('ask://close-requested', { presentationId: 3, version: 1 });
    expect(bridge.callsTo('complete_ask_close')).toEqual([]);
    await deliver('ask://close-requested', { presentationId: 4, version: 1 });
    expect(bridge.callsTo('complete_ask_close')).toEqual([{ presentationId: 4 }]);
    expect(presentation.contentHidden).toBe(true);
  });

  it('shows the content again when the close is refused, with "request failed" when it fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount(4);
    bridge.handle('complete_ask_close', () => false);
    await act(async () => {
      presentation.close();
      await bridge.settle();
    });
    expect([presentation.contentHidden, presentation.closeFailed]).toEqual([false, false]);
    bridge.fail('complete_ask_close', 'Ask window is unavailable');
    await act(async () => {
      presentation.close();
      await bridge.settle();
    });
    expect([presentation.contentHidden, presentation.closeFailed]).toEqual([false, true]);
  });

  it('resumes for the account that closed it, and starts fresh after another account', async () => {
    await mount(4);
    await deliver('ask://gate-snapshot-changed', ready('user-a'), 'main');
    presentation.close();
    await act(() => bridge.settle());
    await deliver('ask://presented', { presentationId: 5, version: 1 });
    expect(hooks.onFresh).not.toHaveBeenCalled();
    expect(presentation.contentHidden).toBe(false);
    expect(gateRequests()).toHaveLength(2);

    presentation.close();
    await act(() => bridge.settle());
    await deliver('ask://gate-snapshot-changed', REVOKED_SNAPSHOT, 'main');
    await deliver('ask://gate-snapshot-changed', ready('user-b'), 'main');
    await deliver('ask://presented', { presentationId: 6, version: 1 });
    expect(hooks.onFresh).toHaveBeenCalledTimes(1);
  });

  it('closes an open panel through complete_ask_close when another account signs in; a pending gate or a wrong sender changes nothing', async () => {
    await mount(4);
    await deliver('ask://gate-snapshot-changed', ready('user-a'), 'main');
    await deliver('ask://gate-snapshot-changed', pendingSnapshot('user-a'), 'main');
    await deliver('ask://gate-snapshot-changed', ready('user-b'), 'pet');
    expect(bridge.callsTo('complete_ask_close')).toEqual([]);
    expect(presentation.gate.accountId).toBe('user-a');

    await deliver('ask://gate-snapshot-changed', ready('user-b'), 'main');
    expect(bridge.callsTo('complete_ask_close')).toEqual([{ presentationId: 4 }]);
    expect(hooks.onFresh).toHaveBeenCalledTimes(1);
    expect(presentation.gate).toEqual(REVOKED_SNAPSHOT);
  });
});
