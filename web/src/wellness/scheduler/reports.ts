// The scheduler's two state reports: the pet's wellness media becoming ready, and snapshots of
// the decision, sent when what they say changes and not more than once a minute otherwise.
import type { WellnessConfigSource } from '../config/cache';
import type { TimerState } from './activityTimer';
import { analyticsBlocker, analyticsSource } from './analytics';
import type { Decision } from './decision';
import type { Thresholds } from './thresholds';

export const DIAGNOSTICS_VERSION = 1;
export const SNAPSHOT_EVERY_MS = 60_000;

// What the pet's media lack, per not-ready activity.
export interface MediaPending {
  readonly eventIds: readonly string[];
  readonly slots: readonly string[];
  readonly reasons: readonly string[];
}

export interface ReportContext {
  readonly configSource: WellnessConfigSource | 'manifest';
  readonly configVersion: number | null;
  readonly manifestHash: string | null;
  readonly periodId: string | null;
  readonly petEnabled: boolean;
  readonly frequency: string;
  readonly petId: string | null;
  readonly firstBubbleShown: boolean;
  readonly pending: MediaPending;
}

export type ReportMessage =
  | {
      kind: 'resources-ready';
      diagnosticsVersion: number;
      failedSlots: string[];
      firstBubbleShown: boolean;
      loadMs: number;
      petId: string;
      readyActivityCount: number;
      totalActivityCount: number;
    }
  | ({ kind: 'scheduler-snapshot' } & Record<string, unknown>);

export function resourcesReady(
  petId: string,
  loadMs: number,
  context: ReportContext,
  readyCount: number,
  totalCount: number,
): ReportMessage {
  return {
    kind: 'resources-ready',
    diagnosticsVersion: DIAGNOSTICS_VERSION,
    failedSlots: [...context.pending.slots],
    firstBubbleShown: context.firstBubbleShown,
    loadMs: Math.max(0, Math.round(loadMs)),
    petId,
    readyActivityCount: readyCount,
    totalActivityCount: totalCount,
  };
}

export interface FlowHolds {
  readonly dailyMediaReloading: boolean;
  readonly skillHoldsPet: boolean;
  readonly busy: boolean;
  readonly sessionActive: boolean;
}

// A trigger blocker is named only once a threshold has passed, the first in this order.
function triggerBlocker(decision: Decision, flow: FlowHolds): string | null {
  if (decision.triggerSource === null || decision.progressMs < decision.thresholdMs) {
    return null;
  }
  const named: [boolean, string][] = [
    [flow.dailyMediaReloading, 'daily_assets_reloading'],
    [flow.skillHoldsPet, 'skill_reservation'],
    [flow.busy, 'invitation_flow_busy'],
    [flow.sessionActive, 'wellness_session'],
  ];
  return named.find(([holds]) => holds)?.[1] ?? null;
}

export function snapshotOf(
  decision: Decision,
  timer: TimerState,
  thresholds: Thresholds,
  context: ReportContext,
  flow: FlowHolds,
  resourcePendingMs: number,
): Record<string, unknown> {
  const { pending } = context;
  const blocker = analyticsBlocker(decision.blocker);
  return {
    schedulerContext: {
      config_source: context.configSource,
      config_version: context.configVersion,
      manifest_hash: context.manifestHash,
      period_id: context.periodId,
      system_state: timer.systemState,
      timer_strategy: timer.strategy,
      wellness_enabled: timer.enabled,
      pet_enabled: context.petEnabled,
      active_timeout_ms: thresholds.activeTimeoutMs,
      continuous_threshold_ms: thresholds.continuousActiveMs,
      fallback_threshold_ms: thresholds.fallbackMs,
    },
    blocker,
    diagnosticsVersion: DIAGNOSTICS_VERSION,
    firstBubbleShown: context.firstBubbleShown,
    frequency: context.frequency,
    petId: context.petId,
    progressMs: blocker === 'resources_pending' ? resourcePendingMs : decision.progressMs,
    resourcePendingEventCount: pending.eventIds.length,
    resourcePendingEventIds: [...pending.eventIds],
    resourcePendingMs: resourcePendingMs,
    resourcePendingPrimaryReason: pending.reasons[0] ?? null,
    resourcePendingReasonCount: pending.reasons.length,
    resourcePendingReasons: [...pending.reasons],
    resourcePendingSlotCount: pending.slots.length,
    resourcePendingSlots: [...pending.slots],
    schedulerPhase: decision.phase,
    thresholdMs: decision.thresholdMs,
    thresholdPassed: decision.triggerSource !== null && decision.progressMs >= decision.thresholdMs,
    triggerBlocker: triggerBlocker(decision, flow),
    triggerSource: decision.triggerSource === null ? null : analyticsSource(decision.triggerSource),
  };
}

// Everything but the moving counters.
function fingerprintOf(snapshot: Record<string, unknown>): string {
  const { progressMs: _progress, resourcePendingMs: _pending, ...rest } = snapshot;
  return JSON.stringify(rest);
}

// A changed snapshot goes out at most once a minute; a progress that went back, or moved on by
// a minute or more, goes out at once.
export class SnapshotGate {
  private last: { fingerprint: string; progressMs: number; atMs: number } | null = null;

  admit(snapshot: Record<string, unknown>, nowMs: number): boolean {
    const fingerprint = fingerprintOf(snapshot);
    const progressMs = typeof snapshot.progressMs === 'number' ? snapshot.progressMs : 0;
    const last = this.last;
    const send =
      last === null ||
      (fingerprint !== last.fingerprint && nowMs - last.atMs >= SNAPSHOT_EVERY_MS) ||
      progressMs < last.progressMs ||
      progressMs - last.progressMs >= SNAPSHOT_EVERY_MS;
    if (send) {
      this.last = { fingerprint, progressMs, atMs: nowMs };
    }
    return send;
  }
}
