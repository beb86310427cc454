// What the wellness player needs of a video surface and of the page around it; the page
// implements it over <video> elements (domSurfaces.ts), tests over fakes.

export interface ActivitySurface {
  readonly src: string;
  bind(src: string): void;
  // Loads the bound clip at its start and holds its first frame; rejects on a media error.
  decodeFirstFrame(): Promise<void>;
  // Where playback stands, in seconds from the clip's start.
  readonly position: number;
  // Loads the bound clip at `seconds` and holds that frame; rejects on a media error.
  seek(seconds: number): Promise<void>;
  pause(): void;
  show(visible: boolean): void;
  play(): Promise<void>;
  // Resolves true once a frame of the clip has been presented to the compositor within `ms`.
  waitPresentedFrame(ms: number): Promise<boolean>;
  onEnded(handler: () => void): () => void;
  onMediaError(handler: (error: unknown) => void): () => void;
  dispose(): void;
}

export type SurfaceSlot = 0 | 1;

export interface SurfaceHost {
  // Mounts a new surface in the slot, replacing (and disposing) the one it held.
  fresh(slot: SurfaceSlot): ActivitySurface;
  // The clip's duration in seconds, read from its metadata.
  readDuration(src: string, ms: number): Promise<number>;
  // Two animation frames within `ms`.
  painted(ms: number): Promise<boolean>;
}

export class MediaError extends Error {
  constructor(
    readonly src: string,
    detail: string,
  ) {
    super(`media error: ${detail}`);
    this.name = 'MediaError';
  }
}
