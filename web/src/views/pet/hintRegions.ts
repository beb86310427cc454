// The pet window's hint regions: where its page shows something to press besides the pet (the
// Skills button, the open skill menu, the bubbles and prompts above the pet). The native side
// lets them take the pointer besides the pet's own pixels; everywhere else a click reaches the
// window below the pet.
import { errorText, invoke } from '../../frame/bridge';

export const MAX_HINT_REGIONS = 32;
const LIMIT = 16384;

// What the page shows to press, besides the pet.
export const HINT_SELECTOR = [
  '.skill-menu-toggle',
  '.skill-menu',
  '.pet-update-button',
  '.wellness-bubble',
  '.pet-reply-bubble',
  '.skill-hint',
  '.practice-prompt',
].join(', ');

export interface HintRegion {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

interface Box {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

// Whole pixels rounded outwards and kept within what the native side accepts; boxes without
// area (hidden, not laid out) are left out, and at most 32 are kept.
export function hintRegionsOf(boxes: readonly Box[]): HintRegion[] {
  const regions: HintRegion[] = [];
  for (const box of boxes) {
    const values = [box.left, box.top, box.right, box.bottom];
    if (!values.every(Number.isFinite)) {
      continue;
    }
    const x = Math.max(-LIMIT, Math.floor(box.left));
    const y = Math.max(-LIMIT, Math.floor(box.top));
    const width = Math.min(LIMIT, Math.ceil(box.right) - x);
    const height = Math.min(LIMIT, Math.ceil(box.bottom) - y);
    if (width <= 0 || height <= 0 || x > LIMIT || y > LIMIT) {
      continue;
    }
    regions.push({ x, y, width, height });
    if (regions.length === MAX_HINT_REGIONS) {
      break;
    }
  }
  return regions;
}

export function sameRegions(a: readonly HintRegion[], b: readonly HintRegion[]): boolean {
  return (
    a.length === b.length &&
    a.every(
      (region, i) =>
        region.x === b[i].x &&
        region.y === b[i].y &&
        region.width === b[i].width &&
        region.height === b[i].height,
    )
  );
}

export type SendRegions = (regions: HintRegion[]) => Promise<void>;

export const sendHintRegions: SendRegions = (regions) =>
  invoke('set_pet_hint_input_regions', { regions }).then(
    () => undefined,
    (error: unknown) => console.warn(`[pet] set_pet_hint_input_regions failed: ${errorText(error)}`),
  );

// Sends the latest regions, one call at a time, and only what differs from the last sent.
export class HintRegionReporter {
  private latest: HintRegion[] = [];
  private sent: HintRegion[] | null = null;
  private running: Promise<void> | null = null;

  constructor(private readonly send: SendRegions = sendHintRegions) {}

  update(regions: HintRegion[]): void {
    this.latest = regions;
    if (this.sent !== null && this.running === null && sameRegions(regions, this.sent)) {
      return;
    }
    void this.flush();
  }

  // Resolves once the latest regions have been sent (the first call sends them even when there
  // are none, which clears what an earlier page left).
  flush(): Promise<void> {
    if (this.running === null) {
      this.running = this.drain().finally(() => {
        this.running = null;
      });
    }
    return this.running;
  }

  private async drain(): Promise<void> {
    while (this.sent === null || !sameRegions(this.latest, this.sent)) {
      const regions = this.latest;
      await this.send(regions);
      this.sent = regions;
    }
  }
}
