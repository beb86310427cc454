import { describe, expect, it, vi } from 'vitest';

import { relayHandlers } from '../../frame/analytics/windowAnalyticsRelays';
import { analyticsBlocker, type SchedulerMessage, schedulerMessages } from './analytics';

// What the main window's relay records for a message.
function recorded(message: SchedulerMessage) {
  const record = vi.fn();
  const relay = relayHandlers(record).find((handler) => handler.event === 'wellness://analytics');
  relay?.handle(message);
  return record.mock.calls;
}

describe('the scheduler analytics messages', () => {
  it.each<[SchedulerMessage, string, Record<string, unknown>]>([
    [
      schedulerMessages.triggered('drink-water', 'r1', 'continuous-active'),
      'wellness_invitation_triggered',
      { event_id: 'drink-water', request_id: 'r1', trigger_source: 'continuous_active' },
    ],
    [schedulerMessages.requested('r1'), 'wellness_invitation_requested', { request_id: 'r1' }],
    [
      schedulerMessages.failed('playback_busy', 'r1'),
      'wellness_invitation_failed',
      { reason: 'playback_busy', request_id: 'r1' },
    ],
    [
      schedulerMessages.bubbleView('co-breathe', 'r2', 30_000, true, 'less'),
      'wellness_bubble_view',
      { bubble_duration_ms: 30_000, entry: 'co_breathe', first_or_repeat: 'first', frequency: 'less_often', request_id: 'r2' },
    ],
    [
      schedulerMessages.bubbleView('drink-water', 'r3', 5000, false, 'more'),
      'wellness_bubble_view',
      { bubble_duration_ms: 5000, entry: 'drink', first_or_repeat: 'repeat', frequency: 'more_often', request_id: 'r3' },
    ],
    [schedulerMessages.bubbleClick('stretch'), 'wellness_bubble_click', { entry: 'stretch' }],
  ])('%j reaches the relay as its event', (message, event, properties) => {
    expect(recorded(message)).toEqual([[event, properties]]);
  });

  it('writes blockers with underscores', () => {
    expect(analyticsBlocker('first-bubble-delay')).toBe('first_bubble_delay');
    expect(analyticsBlocker(null)).toBeNull();
  });
});
