import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DeviceEvents } from './deviceEvents';
import { type PushFrame, rewriteResourceNotification } from './frames';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const UUID = '0b8e3c2a-2f4e-4c1d-9a8b-1c2d3e4f5a6b';

describe('resource notifications sent as capability calls', () => {
  it.each([
    ['assistant_conversation_update', { conversation_id: UUID, event_id: UUID, sequence: 3 }, true],
    ['assistant_conversation_update', { conversation_id: 'x', event_id: UUID, sequence: 3 }, false],
    ['assistant_usage_update', { version: 1, revision: '18446744073709551615', policyRevision: '0' }, true],
    ['assistant_usage_update', { version: 1, revision: '007', policyRevision: '1' }, false],
    ['pet_home_den_update', { pet_id: 'p1' }, true],
    ['pet_skill_update', { pet_id: 'p1', skill_id: 's1' }, true],
    ['app_release_update', { platform: 'darwin', app_version: '2.0.0' }, true],
    ['app_release_update', { platform: 'beos', app_version: '2.0.0' }, false],
    ['turn_status_update', { turn_id: 't1', status: 'completed' }, true],
    ['fs.list', { path: '~' }, false],
  ])('%s %j rewritten: %s', (businessType, args, rewritten) => {
    const frame = { type: 'event.push', id: 'f1', timestamp: 't', origin_id: 'o1', capabilityId: businessType, args };
    const push = rewriteResourceNotification(frame);
    if (!rewritten) {
      expect(push).toBeNull();
      return;
    }
    expect(push).toEqual({
      type: 'event.push',
      id: 'f1',
      timestamp: 't',
      origin_id: 'o1',
      payload: { event: 'resource.state_changed.v1', content: { business_type: businessType, args } },
    });
  });
});

function push(payload: Record<string, unknown>): PushFrame {
  return { type: 'event.push', id: 'f', timestamp: 't', payload: payload as PushFrame['payload'] };
}

describe('deviceEvents', () => {
  const valid: Record<string, Record<string, unknown>> = {
    'chat.message_ready.v2': {
      threadId: 'th',
      data: { messageProtocolVersion: 'canonical-v1', conversationId: 'c', messageId: 'm', message: {} },
    },
    'notification.deliver': {
      data: { notificationId: 'n', type: 'file', title: 'T', body: 'B', extraData: { channel: 'app', size: 3 } },
    },
    'task.step.completed': { taskId: 't', data: { stepIndex: 2, stepName: 'search' } },
    'profile.changed.v1': { data: { profileKind: 'pet', changedFields: ['name'], changedAt: 'now' } },
    'reminder.due.v1': { data: { reminderId: 'r', dueAt: 'soon', extra: true } },
  };
  const invalid: Record<string, Record<string, unknown>> = {
    'chat.message_ready.v2': { threadId: 'th', data: { messageProtocolVersion: 'v0', conversationId: 'c', messageId: 'm', message: {} } },
    'notification.deliver': { data: { notificationId: 'n', type: 'file', title: 'T', body: 'B', extraData: { channel: 'fax' } } },
    'task.step.completed': { taskId: 't', data: { stepIndex: 1.5, stepName: 'x' } },
    'profile.changed.v1': { data: { profileKind: 'robot', changedFields: [], changedAt: 'now' } },
    'reminder.due.v1': { data: { reminderId: 'r' } },
  };

  it.each(Object.keys(valid))('%s: a matching payload reaches subscribers, one that does not is dropped', (event) => {
    const events = new DeviceEvents();
    const named = vi.fn();
    const every = vi.fn();
    events.subscribe(event, named);
    events.subscribe(null, every);
    events.deliver(push({ event, ...valid[event] }));
    events.deliver(push({ event, ...invalid[event] }));
    expect(named).toHaveBeenCalledTimes(1);
    expect(every).toHaveBeenCalledTimes(1);
    expect(console.warn).toHaveBeenCalledWith(`[device-socket] ${event} payload rejected`);
  });

  it('fills needPull, passes unchecked events as they are, and survives a throwing subscriber', () => {
    const events = new DeviceEvents();
    const seen: unknown[] = [];
    events.subscribe(null, () => {
      throw new Error('boom');
    });
    events.subscribe(null, (payload) => seen.push(payload));
    events.deliver(push({ event: 'chat.message_ready.v2', ...valid['chat.message_ready.v2'] }));
    events.deliver(push({ event: 'task.run.tool_started', anything: 1 }));
    expect(seen).toEqual([
      expect.objectContaining({ data: expect.objectContaining({ needPull: false }) }),
      { event: 'task.run.tool_started', anything: 1 },
    ]);
    expect(console.error).toHaveBeenCalledWith('[device-socket] event handler threw', expect.any(Error));
  });
});
