// Playback waiting and preload-fallback reports are noise when nothing failed: at most two a
// day reach the intake, each family at most once per 30 minutes.
import { z } from 'zod';

import { readRecord, type StorageArea, writeRecord } from '../../storage';
import { utcDay } from './utcDay';

export const NOISE_DAILY_LIMIT = 2;
export const NOISE_FAMILY_WINDOW_MS = 1_800_000;
export const NOISE_POLICY = 'playback-noise-v1';

const storedBudget = z.object({ day: z.string(), used: z.int().min(0) });

const FAILURE_FIELDS = [
  'media_error_code',
  'failure_stage',
  'failure_reason_code',
  'play_error_name',
  'error_name',
];

export function noiseFamilyOf(properties: Readonly<Record<string, unknown>>): string | null {
  if (FAILURE_FIELDS.some((field) => properties[field] !== undefined && properties[field] !== null)) {
    return null;
  }
  if (properties.recovery_outcome === 'failed' || properties.recovery_outcome === 'exhausted') {
    return null;
  }
  const { signal, reason_code: reason } = properties;
  if (
    signal === 'active_waiting' &&
    (reason === 'daily_active_slot_waiting' || reason === 'wellness_active_slot_waiting')
  ) {
    return 'waiting';
  }
  if (signal === 'daily_preload_fallback' && reason === 'detached_preload_missing') {
    return 'preload_fallback';
  }
  return null;
}

interface Family {
  sentAt: number | null;
  dropped: number;
}

export class PlaybackNoiseBudget {
  private day = '';
  private used = 0;
  private user: string | null = null;
  private families = new Map<string, Family>();

  constructor(
    private readonly area: StorageArea,
    private readonly key: string,
  ) {}

  // The properties to send, or null when the event is noise over the budget.
  admit(
    properties: Record<string, unknown>,
    user: string | null,
    now: number,
  ): Record<string, unknown> | null {
    const familyName = noiseFamilyOf(properties);
    if (familyName === null) {
      return properties;
    }
    const day = utcDay(now);
    if (day !== this.day) {
      this.day = day;
      this.used = 0;
      this.families = new Map();
    }
    if (user !== this.user) {
      this.user = user;
      this.families = new Map();
    }
    const stored = readRecord(this.area, this.key, storedBudget);
    if (stored !== null && stored.day === day) {
      this.used = Math.max(this.used, stored.used);
    }
    const family = this.families.get(familyName) ?? { sentAt: null, dropped: 0 };
    this.families.set(familyName, family);
    const recentlySent =
      family.sentAt !== null && now >= family.sentAt && now - family.sentAt < NOISE_FAMILY_WINDOW_MS;
    if (this.used >= NOISE_DAILY_LIMIT || recentlySent) {
      family.dropped += 1;
      return null;
    }
    this.used += 1;
    writeRecord(this.area, this.key, { day, used: this.used });
    family.sentAt = now;
    const suppressed = family.dropped;
    family.dropped = 0;
    return {
      ...properties,
      diagnostic_noise_policy: NOISE_POLICY,
      diagnostic_noise_family: familyName,
      diagnostic_noise_window_ms: NOISE_FAMILY_WINDOW_MS,
      suppressed_upload_count: suppressed,
    };
  }
}
