// The placeholder pet's idle motion as a few discrete frames on timers: no animation loop, so
// an idle pet costs next to nothing, and nothing runs while the window is hidden.

export interface IdleFrame {
  readonly eyesClosed: boolean;
  readonly breathIn: boolean;
}

export const RESTING_FRAME: IdleFrame = { eyesClosed: false, breathIn: false };

export const BREATH_STEP_MS = 1400;
export const BLINK_MIN_GAP_MS = 3000;
export const BLINK_MAX_GAP_MS = 6000;
// Long enough to be seen, and to keep the changes well under six a second.
export const BLINK_CLOSED_MS = 180;

// What the animator needs of the document; a test passes its own.
export interface VisibilitySource {
  readonly hidden: boolean;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

export interface IdleAnimatorOptions {
  readonly visibility: VisibilitySource;
  readonly onFrame: (frame: IdleFrame) => void;
  // In [0, 1), for the gap before the next blink.
  readonly random?: () => number;
}

// Starts at once; the returned function stops it for good.
export function startIdleAnimator(options: IdleAnimatorOptions): () => void {
  const { visibility, onFrame } = options;
  const random = options.random ?? Math.random;
  let frame = RESTING_FRAME;
  let breathTimer: ReturnType<typeof setTimeout> | undefined;
  let blinkTimer: ReturnType<typeof setTimeout> | undefined;
  let running = false;

  function show(next: IdleFrame): void {
    frame = next;
    onFrame(frame);
  }

  function scheduleBreath(): void {
    breathTimer = setTimeout(() => {
      show({ ...frame, breathIn: !frame.breathIn });
      scheduleBreath();
    }, BREATH_STEP_MS);
  }

  function scheduleBlink(): void {
    const gap = BLINK_MIN_GAP_MS + random() * (BLINK_MAX_GAP_MS - BLINK_MIN_GAP_MS);
    blinkTimer = setTimeout(() => {
      show({ ...frame, eyesClosed: true });
      blinkTimer = setTimeout(() => {
        show({ ...frame, eyesClosed: false });
        scheduleBlink();
      }, BLINK_CLOSED_MS);
    }, gap);
  }

  function resume(): void {
    if (running) {
      return;
    }
    running = true;
    scheduleBreath();
    scheduleBlink();
  }

  function pause(): void {
    running = false;
    clearTimeout(breathTimer);
    clearTimeout(blinkTimer);
    // A pet hidden mid-blink comes back with open eyes.
    if (frame.eyesClosed) {
      show({ ...frame, eyesClosed: false });
    }
  }

  function onVisibility(): void {
    if (visibility.hidden) {
      pause();
    } else {
      resume();
    }
  }

  visibility.addEventListener('visibilitychange', onVisibility);
  onVisibility();
  return () => {
    visibility.removeEventListener('visibilitychange', onVisibility);
    pause();
  };
}
