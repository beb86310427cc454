// The pet's playback layer for experiences that take the stage from the daily drawing (a
// wellness run): the pet's named clips on two surfaces over the stage, one visible and one that
// holds the next clip's first frame hidden, so a cut shows no gap. One experience at a time.
import type { ActivitySurface, SurfaceHost, SurfaceSlot } from '../overlay/surfaces';
import type {
  ClipEnd,
  PlayingClip,
  RunExperience,
  RunPlayback,
  SettledPose,
} from './runPlayback';
import { ALWAYS_PLAYABLE, type PlaybackGate, whenPlayable } from './playbackGate';

// How long a started clip has to get a frame onto the screen.
export const PRESENTED_FRAME_WAIT_MS = 1_000;

// The page address of one of the pet's clips by slot, or null when the pet has none cached.
export type ClipAddress = (slot: string) => string | null;

interface Stopper {
  readonly slot: string;
  readonly src: string;
  stop(end: ClipEnd): void;
}

const other = (slot: SurfaceSlot): SurfaceSlot => (slot === 0 ? 1 : 0);

export class PetPlayback implements RunPlayback {
  private owner: string | null = null;
  private pose: SettledPose | null = null;
  private showing = false;
  private readonly listeners = new Set<() => void>();
  private readonly surfaces: (ActivitySurface | null)[] = [null, null];
  // The clip slot each surface holds.
  private readonly clipSlots: (string | null)[] = [null, null];
  private visibleSlot: SurfaceSlot | null = null;
  private heldSlot: SurfaceSlot | null = null;
  // Ends the visible clip's `stopped` when its source changes.
  private visibleStopper: Stopper | null = null;
  // The clip last started on the stage; only it can be resumed.
  private visibleClip: PlayingClip | null = null;
  private loopWaiters: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  private detach: (() => void)[] = [];

  constructor(
    private readonly host: SurfaceHost,
    private address: ClipAddress,
    private readonly gate: PlaybackGate = ALWAYS_PLAYABLE,
    private readonly presentedWaitMs = PRESENTED_FRAME_WAIT_MS,
  ) {}

  // Whether an experience's clip is on the stage in place of the daily drawing.
  get experienceShowing(): boolean {
    return this.showing;
  }

  // The pose the pet was last settled in by an experience.
  get settledPose(): SettledPose | null {
    return this.pose;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // New addresses for the pet's clips (a clip republished, another pet): a visible clip whose
  // address changed stops.
  setAddresses(address: ClipAddress): void {
    this.address = address;
    const visible = this.visibleStopper;
    if (visible !== null && address(visible.slot) !== visible.src) {
      visible.stop('source-changed');
    }
  }

  acquire(owner: string): RunExperience | null {
    if (this.owner !== null) {
      return null;
    }
    this.owner = owner;
    let released = false;
    const mine = <T>(work: () => T): T => {
      if (released || this.owner !== owner) {
        throw new Error(`pet playback no longer held by ${owner}`);
      }
      return work();
    };
    return {
      loop: (slot, pose) => mine(() => this.loop(slot, pose)),
      nextLoopEnd: () => mine(() => this.nextLoopEnd()),
      hold: (slot) => mine(() => this.hold(slot)),
      playHeld: () => mine(() => this.playHeld()),
      whenPlayable: () => mine(() => whenPlayable(this.gate)),
      resume: (clip, fresh) => mine(() => this.resume(clip, fresh)),
      settle: (pose) => {
        if (!released) {
          this.settle(pose);
        }
      },
      pause: () => {
        if (!released) {
          this.clear();
        }
      },
      release: () => {
        if (!released) {
          released = true;
          this.clear();
          this.owner = null;
          this.notify();
        }
      },
    };
  }

  private sourceOf(slot: string): string {
    const src = this.address(slot);
    if (src === null) {
      throw new Error(`The pet has no cached clip for ${slot}`);
    }
    return src;
  }

  private mount(target: SurfaceSlot, slot: string): ActivitySurface {
    const src = this.sourceOf(slot);
    this.surfaces[target]?.dispose();
    const surface = this.host.fresh(target);
    this.surfaces[target] = surface;
    this.clipSlots[target] = slot;
    surface.show(false);
    surface.bind(src);
    return surface;
  }

  private async loop(slot: string, pose: SettledPose): Promise<PlayingClip> {
    const target = this.visibleSlot === null ? 0 : other(this.visibleSlot);
    const surface = this.mount(target, slot);
    this.heldSlot = null;
    await surface.decodeFirstFrame();
    const clip = this.start(target, slot, surface, true);
    await surface.play();
    this.settle(pose);
    return clip;
  }

  private nextLoopEnd(): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      this.loopWaiters.push({ resolve, reject });
    });
  }

  private async hold(slot: string): Promise<void> {
    const target = this.visibleSlot === null ? 0 : other(this.visibleSlot);
    this.heldSlot = null;
    const surface = this.mount(target, slot);
    await surface.decodeFirstFrame();
    if (this.surfaces[target] === surface) {
      this.heldSlot = target;
    }
  }

  private async playHeld(): Promise<PlayingClip> {
    const target = this.heldSlot;
    const surface = target === null ? null : this.surfaces[target];
    if (target === null || surface === null) {
      throw new Error('No clip is held for playback');
    }
    this.heldSlot = null;
    const clip = this.start(target, this.clipSlots[target] ?? '', surface, false);
    await surface.play();
    return clip;
  }

  private async resume(clip: PlayingClip, fresh: boolean): Promise<PlayingClip> {
    const current = this.visibleSlot;
    if (current === null || this.visibleClip !== clip) {
      throw new Error(`The interrupted clip ${clip.slot} is no longer on the stage`);
    }
    const at = clip.stoppedAt();
    let target: SurfaceSlot = current;
    let surface = this.surfaces[current];
    if (fresh || surface === null) {
      // The held surface may be what stopped; a new element decodes from scratch.
      target = other(current);
      this.heldSlot = null;
      surface = this.mount(target, clip.slot);
    }
    await surface.seek(at);
    if (this.surfaces[target] !== surface) {
      throw new Error(`The resumed clip ${clip.slot} was replaced while seeking`);
    }
    const resumed = this.start(target, clip.slot, surface, false);
    await surface.play();
    return resumed;
  }

  // Makes `surface` the visible one and reports how its clip goes.
  private start(target: SurfaceSlot, slot: string, surface: ActivitySurface, looping: boolean): PlayingClip {
    this.endVisible();
    const previous = this.visibleSlot;
    surface.show(true);
    if (previous !== null && previous !== target) {
      this.surfaces[previous]?.show(false);
    }
    this.visibleSlot = target;
    if (!this.showing) {
      this.showing = true;
      this.notify();
    }
    let finish: (end: ClipEnd) => void = () => {};
    const stopped = new Promise<ClipEnd>((resolve) => {
      finish = resolve;
    });
    let done = false;
    let stoppedAt = 0;
    const stop = (end: ClipEnd) => {
      if (done) {
        return;
      }
      done = true;
      stoppedAt = surface.position;
      for (const off of offs) {
        off();
      }
      if (end !== 'ended' || looping) {
        this.rejectLoopWaiters(new Error(`The looping clip stopped: ${end}`));
      }
      finish(end);
    };
    const offs = [
      surface.onEnded(() => {
        if (!looping) {
          stop('ended');
          return;
        }
        this.resolveLoopWaiters();
        // Back to the start for the next loop; a clip that will not restart has stopped.
        void surface
          .decodeFirstFrame()
          .then(() => surface.play())
          .catch(() => stop('media-error'));
      }),
      surface.onMediaError(() => stop('media-error')),
    ];
    // A single clip stops where it stands when it can no longer be seen, so it can be resumed;
    // a loop simply goes on once it is visible again.
    if (!looping) {
      const interrupt = () => {
        if (!done && !this.gate.playable()) {
          surface.pause();
          stop('interrupted');
        }
      };
      offs.push(this.gate.onChange(interrupt));
      queueMicrotask(interrupt);
    }
    this.visibleStopper = { slot, src: surface.src, stop };
    // A clip cut away from has stopped being the one shown.
    this.detach.push(() => stop('source-changed'));
    const presented = surface.waitPresentedFrame(this.presentedWaitMs);
    void presented.then((shown) => {
      if (!shown) {
        stop('not-painted');
      }
    });
    const clip: PlayingClip = { slot, presented, stopped, stoppedAt: () => stoppedAt };
    this.visibleClip = clip;
    return clip;
  }

  private settle(pose: SettledPose): void {
    this.pose = pose;
    this.notify();
  }

  private resolveLoopWaiters(): void {
    const waiters = this.loopWaiters;
    this.loopWaiters = [];
    for (const waiter of waiters) {
      waiter.resolve();
    }
  }

  private rejectLoopWaiters(error: unknown): void {
    const waiters = this.loopWaiters;
    this.loopWaiters = [];
    for (const waiter of waiters) {
      waiter.reject(error);
    }
  }

  // The visible clip's listeners go with it, so its end reports nothing more.
  private endVisible(): void {
    this.visibleStopper = null;
    this.visibleClip = null;
    const detach = this.detach;
    this.detach = [];
    for (const off of detach) {
      off();
    }
  }

  private clear(): void {
    this.endVisible();
    this.rejectLoopWaiters(new Error('The pet playback was paused'));
    for (const [index, surface] of this.surfaces.entries()) {
      surface?.dispose();
      this.surfaces[index] = null;
      this.clipSlots[index] = null;
    }
    this.visibleSlot = null;
    this.heldSlot = null;
    if (this.showing) {
      this.showing = false;
      this.notify();
    }
  }

  private notify(): void {
    for (const listener of [...this.listeners]) {
      listener();
    }
  }
}
