import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { EventRecord } from '../../frame/bridge/eventRecord';
import { followMoveInSuppression, MOVE_IN_EVENT } from './moveInSuppression';

function setup(read: unknown) {
  let handler: ((record: EventRecord) => void) | null = null;
  let answerRead: (value: unknown) => void = () => undefined;
  const unlisten = vi.fn(async () => undefined);
  const bridge = {
    invoke: vi.fn(() => new Promise<unknown>((resolve) => (answerRead = resolve))) as never,
    listen: vi.fn(async (_event: string, h: (record: EventRecord) => void) => {
      handler = h;
      return unlisten;
    }),
  };
  let ids: string[] = ['local-1', 'server-1'];
  const applied: boolean[] = [];
  const follower = followMoveInSuppression(bridge, () => ids, (value) => applied.push(value));
  const emit = (payload: unknown, source = 'native') =>
    handler?.({ event: MOVE_IN_EVENT, id: 1, source, payload });
  return {
    follower,
    applied,
    emit,
    bridge,
    unlisten,
    answerRead: async () => {
      answerRead(read);
      await flush();
    },
    setIds: (next: string[]) => (ids = next),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => undefined));
afterEach(() => vi.restoreAllMocks());

describe('followMoveInSuppression', () => {
  it('suppresses while the target names the active pet by either id, and follows the active pet', async () => {
    const t = setup({ petId: 'server-1', requestId: 3 });
    await flush();
    expect(t.bridge.invoke).toHaveBeenCalledWith('get_pet_move_in_target');
    await t.answerRead();
    expect(t.applied).toEqual([true]);
    t.setIds(['local-2']);
    t.follower.refresh();
    t.emit({ petId: 'local-2', requestId: 4 });
    t.emit(null);
    expect(t.applied).toEqual([true, false, true, false]);
  });

  it('lets an event that came first win over the read', async () => {
    const t = setup({ petId: 'local-1', requestId: 1 });
    await flush();
    t.emit(null);
    await t.answerRead();
    expect(t.applied).toEqual([false]);
  });

  it.each([
    ['another window', { petId: 'local-1', requestId: 1 }, 'main'],
    ['a payload of another shape', { petId: 'local-1' }, 'native'],
  ])('ignores an event from %s', async (_name, payload, source) => {
    const t = setup(null);
    await flush();
    t.emit(payload, source);
    expect(t.applied).toEqual([]);
  });

  it('stops listening when stopped', async () => {
    const t = setup(null);
    await flush();
    t.follower.stop();
    await t.answerRead();
    expect(t.unlisten).toHaveBeenCalled();
    expect(t.applied).toEqual([]);
  });
});
