// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

import { relayHandlers } from '../../frame/analytics/windowAnalyticsRelays';
import { createTimer } from './activityTimer';
import type { Decision } from './decision';
import { type ReportContext, resourcesReady, SnapshotGate, snapshotOf } from './reports';

const CONTEXT: ReportContext = {
  configSource: 'fetched',
  configVersion: 3,
  manifestHash: 'r1',
  periodId: 'T5',
  petEnabled: true,
  frequency: 'balanced',
  petId: 'mochi',
  firstBubbleShown: false,
  pending: { eventIds: ['stretch'], slots: ['30-tr-sit-to-stretch'], reasons: ['unknown'] },
};
const THRESHOLDS = { activeTimeoutMs: 600_000, continuousActiveMs: 1_800_000, fallbackMs: 7_200_000 };
const WAITING: Decision = {
  phase: 'waiting',
  blocker: 'activity-threshold',
  progressMs: 0,
  thresholdMs: 1_800_000,
  triggerSource: 'continuous-active',
};
const FLOW = { dailyMediaReloading: false, skillHoldsPet: false, busy: false, sessionActive: false };

const snapshot = (decision: Decision, pendingMs = 0) =>
  snapshotOf(decision, createTimer(true), THRESHOLDS, CONTEXT, FLOW, pendingMs);

describe('the scheduler reports', () => {
  it('the main window relays both as their analytics events with snake-case fields', () => {
    const record = vi.fn();
    const relay = relayHandlers(record).find((handler) => handler.event === 'wellness://analytics');
    relay?.handle({ kind: 'scheduler-snapshot', ...snapshot(WAITING) });
    relay?.handle(resourcesReady('mochi', 1234.6, CONTEXT, 2, 3));
    expect(record.mock.calls.map(([name]) => name)).toEqual([
      'wellness_scheduler_snapshot',
      'wellness_resources_ready',
    ]);
    expect(record.mock.calls[0]?.[1]).toMatchObject({
      blocker: 'activity_threshold',
      trigger_source: 'continuous_active',
      threshold_passed: false,
      trigger_blocker: null,
      scheduler_context: { config_source: 'fetched', system_state: 'active', timer_strategy: 'recent-input' },
    });
    expect(record.mock.calls[1]?.[1]).toEqual({
      diagnostics_version: 1,
      failed_slots: ['30-tr-sit-to-stretch'],
      first_bubble_shown: false,
      load_ms: 1235,
      pet_id: 'mochi',
      ready_activity_count: 2,
      total_activity_count: 3,
    });
  });

  it('names the pending time as the progress while resources are pending', () => {
    const pending = snapshot({ ...WAITING, phase: 'blocked', blocker: 'resources-pending', triggerSource: null }, 42_000);
    expect(pending).toMatchObject({ progressMs: 42_000, resourcePendingMs: 42_000 });
  });

  it.each([
    [{ busy: true, sessionActive: true }, 'invitation_flow_busy'],
    [{ skillHoldsPet: true, busy: true }, 'skill_reservation'],
    [{ dailyMediaReloading: true, skillHoldsPet: true }, 'daily_assets_reloading'],
    [{ sessionActive: true }, 'wellness_session'],
    [{}, null],
  ])('names the first trigger blocker of %j once the threshold passed', (holds, named) => {
    const passed = { ...WAITING, phase: 'ready' as const, blocker: null, progressMs: 1_800_000 };
    const flow = { ...FLOW, ...holds };
    expect(snapshotOf(passed, createTimer(true), THRESHOLDS, CONTEXT, flow, 0).triggerBlocker).toBe(named);
    expect(snapshotOf(WAITING, createTimer(true), THRESHOLDS, CONTEXT, flow, 0).triggerBlocker).toBeNull();
  });

  it('sends a changed snapshot at most once a minute, a progress jump at once', () => {
    const gate = new SnapshotGate();
    expect(gate.admit(snapshot(WAITING), 0)).toBe(true);
    // The same snapshot with a little progress: nothing new.
    expect(gate.admit(snapshot({ ...WAITING, progressMs: 30_000 }), 30_000)).toBe(false);
    // Changed, but within the minute: held until the minute is over.
    const blocked = snapshot({ ...WAITING, phase: 'blocked', blocker: 'system-paused', progressMs: 0, thresholdMs: 0 });
    expect(gate.admit(blocked, 40_000)).toBe(false);
    expect(gate.admit(blocked, 60_000)).toBe(true);
    expect(gate.admit(blocked, 70_000)).toBe(false);
    // Progress that went back, or moved on by a minute, goes out at once.
    const gate2 = new SnapshotGate();
    gate2.admit(snapshot({ ...WAITING, progressMs: 120_000 }), 0);
    expect(gate2.admit(snapshot({ ...WAITING, progressMs: 60_000 }), 1000)).toBe(true);
    expect(gate2.admit(snapshot({ ...WAITING, progressMs: 120_000 }), 2000)).toBe(true);
  });
});
