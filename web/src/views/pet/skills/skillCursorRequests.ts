// The pet window's requests for the skill cursor: a new generation for every request, the
// request sent again only when the kind or the clamped pet scale changes, and the system
// cursor asked back when the skill stops.

export type SkillCursorKind = 'wand' | 'snack';

export interface CursorBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
}

// Where the last generation is kept: the page's global, so that a second requester in the same
// page still counts upwards.
export interface GenerationHolder {
  __zorlanPetSkillCursorGeneration?: number;
}

const MIN_SCALE = 0.25;
const MAX_SCALE = 1.8;

export function clampPetScale(scale: number): number {
  return Number.isFinite(scale) ? Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale)) : 1;
}

// The larger of the last generation plus 1 and the current time in milliseconds times 1000.
export function nextSkillCursorGeneration(
  nowMs: number,
  holder: GenerationHolder = globalThis as GenerationHolder,
): number {
  const last = holder.__zorlanPetSkillCursorGeneration ?? 0;
  const next = Math.max(last + 1, Math.floor(nowMs) * 1000);
  holder.__zorlanPetSkillCursorGeneration = next;
  return next;
}

// Dogs chase treats; every other pet follows the wand.
export function skillCursorKindFor(species: string | null): SkillCursorKind {
  return species === 'dog' ? 'snack' : 'wand';
}

export class SkillCursorRequests {
  private applied: { kind: SkillCursorKind; scale: number } | null = null;

  constructor(
    private readonly bridge: CursorBridge,
    private readonly now: () => number,
    private readonly holder?: GenerationHolder,
  ) {}

  want(kind: SkillCursorKind, petScale: number): void {
    const scale = clampPetScale(petScale);
    if (this.applied?.kind === kind && this.applied.scale === scale) {
      return;
    }
    this.applied = { kind, scale };
    void this.send(kind);
  }

  stop(): void {
    if (this.applied === null) {
      return;
    }
    this.applied = null;
    void this.send(null);
  }

  private async send(kind: SkillCursorKind | null): Promise<void> {
    const generation = nextSkillCursorGeneration(this.now(), this.holder);
    try {
      const applied = await this.bridge.invoke<boolean>('set_pet_skill_cursor', {
        generation,
        kind,
      });
      if (applied !== true) {
        console.info(
          `[pet-window] ignored stale request to ${kind === null ? 'restore' : 'enable'} the Skill cursor`,
        );
      }
    } catch (error) {
      console.error(
        kind === null
          ? '[pet-window] failed to restore the cursor'
          : '[pet-window] failed to enable the Skill cursor',
        error,
      );
    }
  }
}
