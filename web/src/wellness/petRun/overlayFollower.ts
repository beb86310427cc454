// How the pet window reads "screensaver://state" for its run, and the first-appearance record
// that follows the same events.
import type { StorageArea } from '../../frame/storage/storageArea';
import { readFlag, writeFlag } from '../../frame/storage/flags';
import { featureKeys } from '../../frame/storage/keys';
import { overlayGenerationOf, type RunAction, type RunState } from './runReducer';

export interface OverlayReading {
  readonly generation: number | null;
  readonly isShowing: boolean;
  readonly presented: boolean;
}

// Only wellness states with a boolean isShowing count.
export function readOverlay(payload: unknown): OverlayReading | null {
  if (typeof payload !== 'object' || payload === null) {
    return null;
  }
  const record = payload as Record<string, unknown>;
  if (record.mode !== 'wellness' || typeof record.isShowing !== 'boolean') {
    return null;
  }
  const generation = record.generation;
  return {
    generation:
      typeof generation === 'number' && Number.isSafeInteger(generation) && generation >= 0
        ? generation
        : null,
    isShowing: record.isShowing,
    presented: record.wellnessPresented === true,
  };
}

export type OverlayStep =
  | { kind: 'dispatch'; action: RunAction }
  // The break ended before its first visible frame: cancel the departure, back to daily.
  | { kind: 'ended-before-visible'; generation: number }
  | { kind: 'none' };

export function overlayStep(state: RunState, reading: OverlayReading): OverlayStep {
  const followed = state.phase === 'join-seam' || state.phase === 'join-exit' || state.phase === 'fullscreen';
  const generation = overlayGenerationOf(state);
  if (!followed || generation === null || reading.generation !== generation) {
    return { kind: 'none' };
  }
  const { runId } = state;
  if (reading.isShowing && reading.presented) {
    return { kind: 'dispatch', action: { type: 'fullscreen-entered', runId } };
  }
  if (!reading.isShowing && reading.presented) {
    return { kind: 'dispatch', action: { type: 'overlay-closed', runId, generation } };
  }
  if (!reading.isShowing) {
    return { kind: 'ended-before-visible', generation };
  }
  return { kind: 'none' };
}

// Records the first appearance once the break that introduced the pet's breaks was presented.
export class FirstAppearanceTracker {
  private tracking: { generation: number | null } | null = null;

  constructor(private readonly area: StorageArea) {}

  recorded(): boolean {
    return readFlag(this.area, featureKeys.wellnessFirstAppearance, 'true');
  }

  // A join that used the first-appearance texts.
  start(): void {
    this.tracking = { generation: null };
  }

  // The fullscreen entry failed: nothing was shown.
  abandon(): void {
    this.tracking = null;
  }

  observe(reading: OverlayReading): void {
    const tracking = this.tracking;
    if (tracking === null || reading.generation === null) {
      return;
    }
    if (tracking.generation === null) {
      if (reading.isShowing && !reading.presented) {
        tracking.generation = reading.generation;
      }
      return;
    }
    if (reading.generation !== tracking.generation) {
      return;
    }
    if (reading.presented) {
      writeFlag(this.area, featureKeys.wellnessFirstAppearance, 'true', '[wellness] failed to record first appearance');
      this.tracking = null;
    } else if (!reading.isShowing) {
      this.tracking = null;
    }
  }
}

// The departure's texts: the first-appearance text (first line the title, the rest the
// description) until it was recorded, the invitation's own texts after.
export function departureTexts(
  firstAppearanceText: string | null,
  invitation: { title: string; description: string },
): { title: string; description: string; firstAppearance: boolean } {
  if (firstAppearanceText === null) {
    return { ...invitation, firstAppearance: false };
  }
  const [title, ...rest] = firstAppearanceText.split('\n');
  return { title, description: rest.join('\n').trim(), firstAppearance: true };
}
