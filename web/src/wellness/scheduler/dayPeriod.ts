// The pet's current day period, from its daily schedule, and whether invitations rest in it.
import type { PlaybackRuntime } from '../../pet-assets/playback-manifest/runtimeForm';

export type DaySchedule = Pick<PlaybackRuntime, 'periods' | 'welcome'>;

// `welcomeStartedAtMs` is when the pet's welcome began, or null when none is known.
export function currentPeriodId(
  schedule: DaySchedule | null,
  now: Date,
  welcomeStartedAtMs: number | null,
): string | null {
  if (schedule === null || schedule.periods.length === 0) {
    return null;
  }
  const { welcome } = schedule;
  const welcomeId = welcome.periods[0] ?? 'T6';
  if (
    welcome.enabled &&
    welcomeStartedAtMs !== null &&
    now.getTime() >= welcomeStartedAtMs &&
    now.getTime() - welcomeStartedAtMs < welcome.durationSeconds * 1000
  ) {
    return welcomeId;
  }
  const minutes = now.getHours() * 60 + now.getMinutes();
  const period = schedule.periods.find((p) => minutes >= p.startMinutes && minutes < p.endMinutes);
  return (period ?? schedule.periods[0])?.id ?? null;
}

export function periodBlocked(periodId: string | null, blockedPeriodIds: readonly string[]): boolean {
  return periodId !== null && blockedPeriodIds.includes(periodId);
}
