// The ordinary screensaver for one generation: present once, retire the presentation when it
// is refused, fails or paints nothing, and hide it when the clock runs out or the user closes it.
import type { PresentationClient } from '../presentationClient';
import { hidePresentation } from './hidePresentation';

export const CLOCK_REVEAL_DELAY_MS = 10_000;
export const SCREENSAVER_PAINT_WAIT_MS = 320;

// A retirement also counts a stale generation as done: a newer presentation has taken over.
const RETIRED = ['accepted', 'already_hidden', 'stale_generation'];

export interface OrdinaryScreensaverOptions {
  generation: number;
  client: PresentationClient;
  painted: (ms: number) => Promise<boolean>;
}

export class OrdinaryScreensaver {
  private presenting: Promise<void> | null = null;
  private hiding: Promise<void> | null = null;

  constructor(private readonly options: OrdinaryScreensaverOptions) {}

  present(): Promise<void> {
    this.presenting ??= this.presentOnce();
    return this.presenting;
  }

  private async presentOnce(): Promise<void> {
    const { client, generation } = this.options;
    try {
      const result = await client.presentScreensaver(generation);
      if (result.outcome !== 'accepted' && result.outcome !== 'already_started') {
        console.warn('[screensaver] presentation refused', result.outcome);
        await this.retire();
        return;
      }
    } catch (error) {
      console.error('[screensaver] failed to present', error);
      await this.retire();
      return;
    }
    if (!(await this.options.painted(SCREENSAVER_PAINT_WAIT_MS))) {
      console.warn('[screensaver] no painted frame after presenting');
      await this.retire();
    }
  }

  private async retire(): Promise<void> {
    await hidePresentation(this.options.client, 'screensaver', this.options.generation, RETIRED);
  }

  // The clock ran out, or the user closed it.
  hide(): Promise<void> {
    this.hiding ??= hidePresentation(this.options.client, 'screensaver', this.options.generation).then(
      () => undefined,
    );
    return this.hiding;
  }
}

// What the clock counts down to: the planned end, or one second from now once it has passed.
export function clockEndMs(endsAtMs: number, nowMs: number): number {
  return endsAtMs > nowMs ? endsAtMs : nowMs + 1_000;
}
