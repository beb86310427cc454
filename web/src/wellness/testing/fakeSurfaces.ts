// Video surfaces for tests: each answers as a test tells it, and the test ends clips itself.
import { MediaError, type ActivitySurface, type SurfaceHost, type SurfaceSlot } from '../overlay/surfaces';

export interface FakeSurface extends ActivitySurface {
  readonly slot: SurfaceSlot;
  readonly visible: boolean;
  readonly playing: boolean;
  // Every seek the surface took, decodes of the first frame included.
  readonly seeks: readonly number[];
  // Moves playback on, as the clip playing for `seconds` would.
  advance(seconds: number): void;
  end(): void;
  breakMedia(): void;
}

export interface FakeSurfaceBehaviour {
  // Called for each decode; throw to fail it.
  decode?: (surface: FakeSurface) => void;
  // Whether a presented frame arrives for this surface (by its mount number).
  presents?: (mountNumber: number) => boolean;
  durations?: Record<string, number | Error>;
}

export interface FakeHost extends SurfaceHost {
  readonly mounted: FakeSurface[];
  playingSurface(): FakeSurface | undefined;
}

export function fakeSurfaceHost(behaviour: FakeSurfaceBehaviour = {}): FakeHost {
  const mounted: FakeSurface[] = [];
  return {
    mounted,
    playingSurface: () => mounted.filter((surface) => surface.playing).at(-1),
    fresh(slot) {
      const mountNumber = mounted.length + 1;
      const ended = new Set<() => void>();
      const errors = new Set<(error: unknown) => void>();
      let src = '';
      let visible = false;
      let playing = false;
      let position = 0;
      const seeks: number[] = [];
      const surface: FakeSurface = {
        slot,
        get src() {
          return src;
        },
        get visible() {
          return visible;
        },
        get playing() {
          return playing;
        },
        get position() {
          return position;
        },
        seeks,
        bind(next) {
          src = next;
        },
        decodeFirstFrame() {
          return surface.seek(0);
        },
        async seek(seconds) {
          behaviour.decode?.(surface);
          seeks.push(seconds);
          position = seconds;
        },
        pause() {
          playing = false;
        },
        advance(seconds) {
          position += seconds;
        },
        show(next) {
          visible = next;
        },
        async play() {
          playing = true;
        },
        waitPresentedFrame(ms) {
          const presents = behaviour.presents?.(mountNumber) ?? true;
          return new Promise((resolve) =>
            presents ? queueMicrotask(() => resolve(true)) : setTimeout(() => resolve(false), ms),
          );
        },
        onEnded(handler) {
          ended.add(handler);
          return () => ended.delete(handler);
        },
        onMediaError(handler) {
          errors.add(handler);
          return () => errors.delete(handler);
        },
        dispose() {
          playing = false;
        },
        end() {
          playing = false;
          for (const handler of [...ended]) handler();
        },
        breakMedia() {
          for (const handler of [...errors]) handler(new MediaError(src, 'decode failed'));
        },
      };
      mounted.push(surface);
      return surface;
    },
    async readDuration(src) {
      const duration = behaviour.durations?.[src] ?? 4;
      if (duration instanceof Error) {
        throw duration;
      }
      return duration;
    },
    async painted() {
      return true;
    },
  };
}
