// Plays one skill at a time in the pet window: the pose skills show their pose from the pet's
// cached images, "walk off" runs the timed-away skill, and the pointer-watch skills show the
// skill cursor. A skill that completes is reported to the main window, and every step of a
// playback goes to the main window's interaction diagnostics.
import type { EventRecord } from '../../../frame/bridge/eventRecord';
import { cachedSkillAssetsSchema, slotOfPath } from '../../../pet-assets/resource-config/media';
import { catalogSkillId, type NativeSkillId } from '../../../skills/skillIds';
import { SKILL_USED_EVENT } from '../../../skills/skillUseEvent';
import {
  AWAY_DURATION_SEC,
  AWAY_WALK_MS,
  POINTER_WATCH_MS,
  POSE_HOLD_MS,
  POSE_SLOTS,
} from './skillPlaybackChoices';
import { SkillCursorRequests, skillCursorKindFor } from './skillCursorRequests';
import { createSkillDiagnostics, type SkillDiagnostics } from './skillDiagnostics';
import {
  type AwayPhase,
  CANCELED_BY_TUTORIAL,
  type SkillOutcome,
  TimedAwaySkill,
} from './timedAwaySkill';

export const RESOURCES_UNAVAILABLE = 'resources-unavailable';
export const PET_HIDDEN_DURING_PLAYBACK = 'The desktop pet was hidden during Skill playback.';
export const PET_WINDOW_CLOSED_DURING_PLAYBACK = 'The pet window closed during Skill playback.';

// Why a pose skill found no pose, for the diagnostics.
type PlayResult = SkillOutcome & { readonly unavailableDetail?: string };

export interface PlayerBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export interface PlayerHooks {
  // This pet's server id, else its local id.
  petId(): string | null;
  accountUid(): string | null;
  species(): string | null;
  petScale(): number;
  // What the stage shows while a skill plays: a pose, or the walk-off phase.
  onPose(path: string | null): void;
  onAwayPhase(phase: AwayPhase | null): void;
  newId(): string;
  now(): number;
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class PetSkillPlayer {
  private readonly cursor: SkillCursorRequests;
  private playing: NativeSkillId | null = null;
  private away: TimedAwaySkill | null = null;
  // Ends the pose or pointer-watch skill that is playing, with its reason.
  private interrupt: ((reason: string) => void) | null = null;
  private closedDuringPlay = false;
  // True while a pointer-watch skill shows the skill cursor.
  private watching = false;
  private readonly diagnostics: SkillDiagnostics;

  constructor(
    private readonly bridge: PlayerBridge,
    private readonly hooks: PlayerHooks,
  ) {
    this.cursor = new SkillCursorRequests(bridge, hooks.now);
    this.diagnostics = createSkillDiagnostics(bridge, hooks.now);
  }

  get current(): NativeSkillId | null {
    return this.playing;
  }

  // Plays `skill` unless another one is playing; resolves with its outcome. `intentId` names
  // the play where the caller reports it too.
  async play(skill: NativeSkillId, intentId: string = this.hooks.newId()): Promise<SkillOutcome> {
    const petId = this.hooks.petId();
    if (this.playing !== null) {
      const blocker = {
        experience: catalogSkillId(this.playing),
        phase: this.away?.currentPhase ?? 'playing',
      };
      this.diagnostics.interaction({ stage: 'blocked', skill, intentId, petId, reason: 'busy', blocker });
      return { ok: false, reason: 'busy' };
    }
    if (petId === null) {
      return { ok: false, reason: 'busy' };
    }
    this.playing = skill;
    this.closedDuringPlay = false;
    this.diagnostics.interaction({ stage: 'started', skill, intentId, petId });
    try {
      const { unavailableDetail, ...outcome } = await this.run(skill, petId);
      if (outcome.ok) {
        this.report(skill, petId, intentId);
        this.diagnostics.interaction({ stage: 'completed', skill, intentId, petId });
      } else {
        console.warn(`[skills] ${catalogSkillId(skill)} did not complete: ${outcome.reason}`);
        this.diagnostics.interaction({
          stage: 'failed',
          skill,
          intentId,
          petId,
          reason: outcome.reason,
          unavailableDetail,
        });
      }
      return outcome;
    } finally {
      this.playing = null;
      this.interrupt = null;
    }
  }

  deliverReturn(record: EventRecord): void {
    this.away?.deliverReturn(record);
  }

  // A skill tutorial took over: the timed-away skill it names ends.
  cancelTimedAway(requestId: string | null): void {
    if (requestId !== null && this.away?.request.requestId === requestId) {
      this.away.fail(CANCELED_BY_TUTORIAL);
    }
  }

  // The pet's scale or species changed: a pointer watch asks for the cursor again (the request
  // itself is only sent when the kind or the clamped scale really changed).
  refreshCursor(): void {
    if (this.watching) {
      this.cursor.want(skillCursorKindFor(this.hooks.species()), this.hooks.petScale());
    }
  }

  // The pet was switched off while a skill played.
  petHidden(): void {
    this.away?.fail(PET_HIDDEN_DURING_PLAYBACK);
    this.interrupt?.(PET_HIDDEN_DURING_PLAYBACK);
  }

  // The page is going away. A walk off still settles with the native side, so the pet is not
  // left hidden, and then counts as failed whatever the settling gave; any other skill stops
  // (the pointer-watch skills give the system cursor back).
  windowClosed(): void {
    if (this.playing === null) {
      return;
    }
    this.closedDuringPlay = true;
    this.away?.fail(PET_WINDOW_CLOSED_DURING_PLAYBACK);
    this.interrupt?.(PET_WINDOW_CLOSED_DURING_PLAYBACK);
  }

  // Resolves after `ms`, or early with the reason the skill was interrupted.
  private hold(ms: number): Promise<string | null> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    return new Promise<string | null>((resolve) => {
      timer = setTimeout(() => resolve(null), ms);
      this.interrupt = resolve;
    }).finally(() => {
      clearTimeout(timer);
      this.interrupt = null;
    });
  }

  private run(skill: NativeSkillId, petId: string): Promise<PlayResult> {
    switch (skill) {
      case 'walk-off-screen':
        return this.walkOff(petId);
      case 'wand-watch':
      case 'snack-watch':
        return this.watchPointer();
      default:
        return this.pose(skill, petId);
    }
  }

  private async walkOff(petId: string): Promise<SkillOutcome> {
    const walk = () => delay(AWAY_WALK_MS);
    this.away = new TimedAwaySkill(
      this.bridge,
      {
        petId: this.hooks.petId,
        onPhase: (phase) => this.hooks.onAwayPhase(phase === 'ended' ? null : phase),
        playExit: walk,
        playReturn: walk,
      },
      { requestId: this.hooks.newId(), awayDurationSec: AWAY_DURATION_SEC, petId },
    );
    try {
      const outcome = await this.away.run();
      return this.closedDuringPlay
        ? { ok: false, reason: PET_WINDOW_CLOSED_DURING_PLAYBACK }
        : outcome;
    } finally {
      this.away = null;
      this.hooks.onAwayPhase(null);
    }
  }

  private async watchPointer(): Promise<SkillOutcome> {
    this.watching = true;
    this.refreshCursor();
    let interrupted: string | null;
    try {
      interrupted = await this.hold(POINTER_WATCH_MS);
    } finally {
      this.watching = false;
      this.cursor.stop();
    }
    return interrupted === null ? { ok: true } : { ok: false, reason: interrupted };
  }

  private async pose(skill: NativeSkillId, petId: string): Promise<PlayResult> {
    const slot = POSE_SLOTS[skill];
    const unavailable = (unavailableDetail: string): PlayResult => ({
      ok: false,
      reason: RESOURCES_UNAVAILABLE,
      unavailableDetail,
    });
    let path: string | undefined;
    try {
      const assets = cachedSkillAssetsSchema.parse(
        await this.bridge.invoke('get_pet_cached_skill_assets', { petId }),
      );
      if (assets.petId !== petId) {
        return unavailable('assets_of_another_pet');
      }
      path = assets.generatedImagePaths.find((candidate) => slotOfPath(candidate) === slot);
    } catch (error) {
      console.error('[skills] failed to read the cached skill assets', error);
      return unavailable('assets_unreadable');
    }
    if (path === undefined) {
      return unavailable('pose_not_cached');
    }
    this.hooks.onPose(path);
    let interrupted: string | null;
    try {
      interrupted = await this.hold(POSE_HOLD_MS);
    } finally {
      this.hooks.onPose(null);
    }
    return interrupted === null ? { ok: true } : { ok: false, reason: interrupted };
  }

  private report(skill: NativeSkillId, petId: string, intentId: string): void {
    const accountUid = this.hooks.accountUid();
    if (accountUid === null) {
      return;
    }
    this.bridge
      .emitTo('main', SKILL_USED_EVENT, {
        accountUid,
        intentId,
        petId,
        skillId: catalogSkillId(skill),
      })
      .catch((error: unknown) => console.warn('[skills] failed to report a completed Skill', error));
  }
}
