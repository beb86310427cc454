// One wellness break as the screensaver window plays it: the entry (first frame, presenting,
// first visible frame, acknowledging) within its deadline, then the clips in order on two
// alternating surfaces, then the hide. Every step re-checks the mirror after each await and
// stops, without any native call, once the break is no longer this showing generation.
import { tryReportPetPlaybackDiagnostic } from '../../frame/analytics/playbackDiagnostic';
import { withTimeout } from '../../frame/bridge';
import {
  NativePresentationCommandError,
  type PresentationClient,
  type PresentationResult,
} from '../presentationClient';
import type { ScreensaverState } from '../screensaverState';
import type { ScreensaverStateMirror } from '../stateMirror';
import { clipSlot } from './activitySources';
import { COUNTDOWN_START_DELAY_MS } from './countdown';
import { hidePresentation } from './hidePresentation';
import { type ActivitySurface, MediaError, type SurfaceHost, type SurfaceSlot } from './surfaces';
import { wellnessAnalytics } from './wellnessAnalytics';

export const ENTRY_DEADLINE_MS = 14_000;
export const RELEASE_WAIT_MS = 16_000;
export const FIRST_FRAME_ATTEMPTS = 3;
export const FIRST_FRAME_RETRY_MS = 240;
export const PAINT_WAIT_MS = 320;
export const OPAQUE_FRAME_WAIT_MS = 4_000;
export const METADATA_TIMEOUT_MS = 6_000;
export const NEXT_CLIP_BUDGET_MS = 10_000;
export const CLIP_END_GRACE_MS = 1_500;
export const CLIP_END_UNKNOWN_MS = 75_000;

class Abandoned extends Error {}

export interface Timeline {
  readonly generation: number;
  readonly plannedEndMs: number;
  readonly countdownStartMs: number;
}

export interface WellnessSessionOptions {
  generation: number;
  // Page addresses of the clips, frozen for the generation, and the native paths they came from.
  sources: readonly string[];
  videoPaths: readonly string[];
  mirror: ScreensaverStateMirror;
  client: PresentationClient;
  host: SurfaceHost;
  invalidate: (slot: string) => Promise<unknown>;
  onTimeline: (timeline: Timeline) => void;
  onActiveSlot: (slot: SurfaceSlot) => void;
  windowsUserAgent?: boolean;
  now?: () => number;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function within<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return withTimeout(work, Math.max(0, ms), () => new Error(message));
}

export class WellnessSession {
  private readonly now: () => number;
  private readonly analytics;
  private stopped = false;
  private presenting: Promise<PresentationResult | undefined> | null = null;
  private acknowledging: Promise<void> | null = null;
  private acknowledgedAtMs: number | null = null;
  private ending: Promise<void> | null = null;
  private readonly surfaces: (ActivitySurface | null)[] = [null, null];
  private readonly releases: (() => void)[] = [];
  private readonly durationsKnown = new Map<string, number>();

  constructor(private readonly options: WellnessSessionOptions) {
    this.now = options.now ?? Date.now;
    this.analytics = wellnessAnalytics(options.mirror.current().eventId);
  }

  get generation(): number {
    return this.options.generation;
  }

  get acknowledged(): boolean {
    return this.acknowledgedAtMs !== null;
  }

  private showing(state: ScreensaverState = this.options.mirror.current()): boolean {
    return (
      !this.stopped &&
      state.mode === 'wellness' &&
      state.isShowing &&
      state.generation === this.options.generation
    );
  }

  private check(): void {
    if (!this.showing()) {
      throw new Abandoned();
    }
  }

  // Stops everything without a native call (a new generation, the break no longer showing,
  // the page going away).
  abandon(): void {
    this.stopped = true;
    for (const release of this.releases.splice(0)) {
      release();
    }
  }

  async run(): Promise<void> {
    const { sources } = this.options;
    const startedAt = this.now();
    const left = () => ENTRY_DEADLINE_MS - (this.now() - startedAt);
    const length = this.sequenceLength();
    try {
      this.check();
      let first = this.mount(0, sources[0]);
      this.mount(1, sources[1] ?? sources[0]);
      await this.decodeWithRetries(first, left);

      const presented = await within(
        this.present(),
        left(),
        `Wellness initial presentation exceeded its ${Math.max(0, Math.round(left()))}ms remaining deadline`,
      );
      if (presented === undefined) {
        throw new Abandoned();
      }
      this.check();
      await this.options.host.painted(Math.min(PAINT_WAIT_MS, left()));
      this.check();

      let startedPlayingAt = 0;
      for (let attempt = 1; ; attempt += 1) {
        if (attempt === 2) {
          first = this.mount(0, sources[0]);
          await within(first.decodeFirstFrame(), left(), 'Wellness entry exceeded its deadline');
          this.check();
        }
        startedPlayingAt = this.now();
        if (await this.startVisible(first, attempt, left)) {
          break;
        }
        this.check();
        if (attempt === 2) {
          throw new Error('Wellness first visible frame was not confirmed');
        }
        this.diagnostic('visible_start_retry', { clip: clipSlot(this.options.videoPaths[0]) });
      }
      this.options.onActiveSlot(0);
      await this.acknowledge();
      this.check();
      this.analytics.view();

      void length.then((total) => {
        if (!this.showing()) {
          return;
        }
        if (total === null) {
          console.info('[wellness:video] sequence duration unavailable; continuing without countdown');
          return;
        }
        this.options.onTimeline({
          generation: this.options.generation,
          plannedEndMs: startedPlayingAt + total,
          countdownStartMs: this.now() + COUNTDOWN_START_DELAY_MS,
        });
      });

      await this.playSequence(first);
      this.check();
      this.analytics.completed();
      this.diagnostic('sequence_completed', {});
      await this.end();
    } catch (error) {
      if (error instanceof Abandoned || !this.showing()) {
        return;
      }
      await this.fail(error);
    }
  }

  // Escape or the close button.
  async userExit(): Promise<void> {
    if (this.stopped) {
      return;
    }
    const acknowledgedAt = this.acknowledgedAtMs;
    const reportExit = acknowledgedAt !== null && !this.analytics.ended;
    this.stopped = true;
    await this.hide();
    if (reportExit) {
      this.analytics.exit((this.now() - acknowledgedAt) / 1000);
    }
    this.abandon();
  }

  // The presenting step, once per generation.
  present(): Promise<PresentationResult | undefined> {
    this.presenting ??= this.presentOnce().catch((error: unknown) => {
      console.error('[wellness] failed to present prepared fullscreen', error);
      throw error;
    });
    return this.presenting;
  }

  private async presentOnce(): Promise<PresentationResult | undefined> {
    if (this.acknowledged || !this.showing()) {
      return undefined;
    }
    if (!this.options.mirror.current().wellnessPresentationReleased) {
      await this.waitForRelease();
    }
    const state = this.options.mirror.current();
    if (!this.showing(state) || !state.wellnessPresentationReleased) {
      return undefined;
    }
    const result = await this.options.client.presentWellness(this.options.generation);
    if (result.outcome !== 'accepted' && result.outcome !== 'already_started') {
      const { outcome: _, ...diagnostic } = result;
      throw new NativePresentationCommandError(
        diagnostic,
        new Error(`Wellness native presentation rejected: ${result.outcome}`),
      );
    }
    return this.showing() ? result : undefined;
  }

  private waitForRelease(): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => {
        unsubscribe();
        reject(new Error('Wellness presentation release timed out'));
      }, RELEASE_WAIT_MS);
      const unsubscribe = this.options.mirror.subscribe((state) => {
        if (
          state.generation !== this.options.generation ||
          !state.isShowing ||
          state.wellnessPresentationReleased
        ) {
          clearTimeout(timer);
          unsubscribe();
          resolve();
        }
      });
      this.releases.push(() => {
        clearTimeout(timer);
        unsubscribe();
      });
    });
  }

  // The acknowledging step, once per generation.
  acknowledge(): Promise<void> {
    this.acknowledging ??= this.acknowledgeOnce();
    return this.acknowledging;
  }

  private async acknowledgeOnce(): Promise<void> {
    if (!this.showing()) {
      throw new Error('Wellness visible-frame acknowledgement is stale');
    }
    if (this.acknowledged) {
      return;
    }
    const result = await this.options.client.acknowledgeWellnessVisibleFrame(this.options.generation);
    if (result.outcome !== 'accepted' && result.outcome !== 'already_acknowledged') {
      const { outcome: _, ...diagnostic } = result;
      throw new NativePresentationCommandError(
        diagnostic,
        new Error(`Wellness visible-frame acknowledgement rejected: ${result.outcome}`),
      );
    }
    if (!this.showing()) {
      throw new Error('Wellness visible-frame acknowledgement became stale');
    }
    this.acknowledgedAtMs = this.now();
  }

  private mount(slot: SurfaceSlot, src: string): ActivitySurface {
    const surface = this.options.host.fresh(slot);
    surface.bind(src);
    surface.show(false);
    this.surfaces[slot] = surface;
    return surface;
  }

  private async decodeWithRetries(surface: ActivitySurface, left: () => number): Promise<void> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        await within(surface.decodeFirstFrame(), left(), 'Wellness entry exceeded its deadline');
        this.check();
        return;
      } catch (error) {
        this.check();
        if (attempt >= FIRST_FRAME_ATTEMPTS || left() <= FIRST_FRAME_RETRY_MS) {
          throw error;
        }
        this.diagnostic('first_frame_retry', { attempt });
        await sleep(FIRST_FRAME_RETRY_MS);
        this.check();
      }
    }
  }

  // Shows the surface and plays it. The frame waits use requestVideoFrameCallback: its
  // callback runs once a frame has been handed to the compositor. The first callback is the
  // composited frame; a second one, for a later frame of the shown (opacity 1) surface, is
  // taken as the visibly opaque frame. Canvas reads of the pixels are not used: the engine may
  // refuse them for media of another scheme.
  private async startVisible(
    surface: ActivitySurface,
    attempt: number,
    left: () => number,
  ): Promise<boolean> {
    const compositedWait = this.options.windowsUserAgent ? 10_000 : attempt === 1 ? 320 : 2_000;
    surface.show(true);
    try {
      await within(surface.play(), left(), 'Wellness entry exceeded its deadline');
    } catch (error) {
      this.check();
      if (error instanceof MediaError) {
        throw error;
      }
      return false;
    }
    this.check();
    if (!(await surface.waitPresentedFrame(Math.min(compositedWait, left())))) {
      return false;
    }
    this.check();
    return surface.waitPresentedFrame(Math.min(OPAQUE_FRAME_WAIT_MS, left()));
  }

  private async sequenceLength(): Promise<number | null> {
    const distinct = [...new Set(this.options.sources)];
    const seconds = new Map<string, number>();
    await Promise.all(
      distinct.map(async (src) => {
        try {
          const duration = await this.options.host.readDuration(src, METADATA_TIMEOUT_MS);
          seconds.set(src, duration);
          this.durationsKnown.set(src, duration);
        } catch (error) {
          console.warn('[wellness:video] failed to read clip duration', error);
        }
      }),
    );
    let totalMs = 0;
    for (const src of this.options.sources) {
      const duration = seconds.get(src);
      if (duration === undefined || !Number.isFinite(duration) || duration <= 0) {
        console.warn('Wellness sequence contains an invalid duration');
        return null;
      }
      totalMs += duration * 1000;
    }
    return Math.ceil(totalMs);
  }

  private async playSequence(first: ActivitySurface): Promise<void> {
    const { sources } = this.options;
    let current = first;
    for (let index = 0; index < sources.length; index += 1) {
      const slot = (index % 2) as SurfaceSlot;
      if (index > 0) {
        current = await this.startNext(index, slot);
        this.options.onActiveSlot(slot);
        this.surfaces[((index + 1) % 2) as SurfaceSlot]?.show(false);
      }
      // The other surface prepares the clip after this one.
      const following = sources[index + 1];
      const other = this.surfaces[((index + 1) % 2) as SurfaceSlot];
      if (following !== undefined && other !== null && index > 0) {
        other.bind(following);
      }
      await this.untilEnded(current);
      this.check();
    }
  }

  private async startNext(index: number, slot: SurfaceSlot): Promise<ActivitySurface> {
    const src = this.options.sources[index];
    const started = this.now();
    const left = () => NEXT_CLIP_BUDGET_MS - (this.now() - started);
    for (let attempt = 1; attempt <= 2; attempt += 1) {
      const surface =
        attempt === 1 && this.surfaces[slot]?.src === src
          ? (this.surfaces[slot] as ActivitySurface)
          : this.mount(slot, src);
      try {
        await within(surface.decodeFirstFrame(), left(), 'Wellness next clip exceeded its budget');
        this.check();
        surface.show(true);
        await within(surface.play(), left(), 'Wellness next clip exceeded its budget');
        this.check();
        return surface;
      } catch (error) {
        this.check();
        if (attempt === 2 || error instanceof MediaError) {
          throw error;
        }
      }
    }
    throw new Error('Wellness next clip did not start');
  }

  private untilEnded(surface: ActivitySurface): Promise<void> {
    const duration = this.durationsKnown.get(surface.src);
    const watchdogMs =
      duration === undefined ? CLIP_END_UNKNOWN_MS : duration * 1000 + CLIP_END_GRACE_MS;
    return new Promise<void>((resolve, reject) => {
      const done = () => {
        clearTimeout(timer);
        offEnded();
        offError();
      };
      const timer = setTimeout(() => {
        done();
        console.warn('[wellness:video] ended event missing; failing active sequence');
        reject(new Error('[wellness:video] ended event missing; failing active sequence'));
      }, watchdogMs);
      const offEnded = surface.onEnded(() => {
        done();
        resolve();
      });
      const offError = surface.onMediaError((error) => {
        done();
        reject(error instanceof MediaError ? error : new MediaError(surface.src, String(error)));
      });
      this.releases.push(done);
    });
  }

  private async fail(error: unknown): Promise<void> {
    const reason = error instanceof Error ? error.message : String(error);
    console.error('[wellness:video] activity sequence failed', error);
    this.diagnostic('sequence_failed', { reason });
    this.analytics.failed(reason.slice(0, 200));
    if (error instanceof MediaError) {
      const index = this.options.sources.indexOf(error.src);
      const path = this.options.videoPaths[index];
      if (path !== undefined) {
        try {
          await this.options.invalidate(clipSlot(path));
        } catch (invalidateError) {
          console.warn('[wellness:video] failed to invalidate unusable activity video', invalidateError);
        }
      }
    }
    await this.end();
  }

  private async end(): Promise<void> {
    this.stopped = true;
    await this.hide();
    this.abandon();
  }

  private hide(): Promise<void> {
    this.ending ??= hidePresentation(this.options.client, 'wellness', this.options.generation).then(
      () => undefined,
    );
    return this.ending;
  }

  private diagnostic(stage: string, fields: Record<string, string | number>): void {
    tryReportPetPlaybackDiagnostic({
      stage,
      mode: 'wellness',
      playback_path: 'wellness_overlay',
      generation: this.options.generation,
      ...Object.fromEntries(Object.entries(fields).map(([key, value]) => [key, value])),
    });
  }
}
