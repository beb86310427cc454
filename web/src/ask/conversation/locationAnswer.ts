// The answer to the assistant's location request: computed once per turn and coarsened, so the
// assistant learns the neighbourhood, not the address.
export type LocationAnswer =
  | { status: 'available'; source?: string; latitude: number; longitude: number; accuracyMeters: number; capturedAt?: string }
  | { status: 'denied' }
  | { status: 'unavailable' };

export const MIN_ACCURACY_METERS = 1_500;
const REMEMBERED = 100;

const round2 = (value: number) => Math.round(value * 100) / 100;

export function coarsenLocation(location: unknown): LocationAnswer {
  const value = location as Partial<Record<string, unknown>> | null;
  if (value === null || typeof value !== 'object' || value.status !== 'available') {
    return value?.status === 'denied' ? { status: 'denied' } : { status: 'unavailable' };
  }
  const { latitude, longitude, accuracyMeters } = value;
  if (
    typeof latitude !== 'number' || typeof longitude !== 'number' || typeof accuracyMeters !== 'number' ||
    !Number.isFinite(latitude) || !Number.isFinite(longitude) || !Number.isFinite(accuracyMeters)
  ) {
    return { status: 'unavailable' };
  }
  return {
    status: 'available',
    ...(typeof value.source === 'string' ? { source: value.source } : {}),
    latitude: round2(latitude),
    longitude: round2(longitude),
    accuracyMeters: Math.max(accuracyMeters, MIN_ACCURACY_METERS),
    ...(typeof value.capturedAt === 'string' ? { capturedAt: value.capturedAt } : {}),
  };
}

// One answer per turn: a second request for the same turn reuses the first (at most 100 turns).
export class LocationAnswers {
  private readonly answers = new Map<string, Promise<LocationAnswer>>();

  answer(turnId: string, approved: boolean, read: () => Promise<unknown>): Promise<LocationAnswer> {
    const known = this.answers.get(turnId);
    if (known !== undefined) {
      return known;
    }
    const computed: Promise<LocationAnswer> = approved
      ? read().then(coarsenLocation, () => ({ status: 'unavailable' }) as const)
      : Promise.resolve({ status: 'denied' });
    this.answers.set(turnId, computed);
    while (this.answers.size > REMEMBERED) {
      this.answers.delete(this.answers.keys().next().value as string);
    }
    return computed;
  }
}
