// The desktop pet inside the card: its artwork plays unseen until the native side lets it
// show, then it grows in above the card and shrinks away when it must go. The native side
// hears when the artwork is ready and whether the pet is on the card.
import { convertFileSrc, invoke } from '../../frame/bridge';
import { afterFrames } from '../../frame/media/afterFrames';
import { PET_EXIT_MS } from './cardTiming';
import { type DeliveryPresentation, petScope } from './presentation';

export type PetPhase = 'hidden' | 'entering' | 'visible' | 'exiting';

export interface PetState {
  readonly scope: string;
  // The artwork's address; none without artwork.
  readonly source: string | null;
  readonly phase: PetPhase;
}

export const NO_PET: PetState = { scope: '', source: null, phase: 'hidden' };

export function artworkUrl(p: DeliveryPresentation | null): string | null {
  const artwork = p?.petArtwork ?? null;
  if (artwork === null) {
    return null;
  }
  return artwork.isLocal ? convertFileSrc(artwork.source) : artwork.source;
}

export class PetDisplay {
  private state: PetState = NO_PET;
  private presentation: DeliveryPresentation | null = null;
  private cancelPhase: (() => void) | null = null;
  private sentPresence = false;
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private readonly changed: () => void,
    private readonly reducedMotion: () => boolean,
  ) {}

  current(): PetState {
    return this.state;
  }

  update(p: DeliveryPresentation | null): void {
    this.presentation = p;
    const source = artworkUrl(p);
    const scope = p === null ? '' : petScope(p);
    const wanted = p !== null && p.withPet && source !== null;
    const showing = this.state.phase !== 'hidden' && this.state.scope === scope;
    if (wanted) {
      if (showing && this.state.phase !== 'exiting' && this.state.source === source) {
        this.set({ scope, source, phase: this.state.phase }, false);
      } else if (showing || this.reducedMotion()) {
        this.set({ scope, source, phase: 'visible' });
      } else {
        this.set({ scope, source, phase: 'entering' });
        this.cancelPhase = afterFrames(2, () => this.set({ scope, source, phase: 'visible' }));
      }
      return;
    }
    const onScreen = this.state.phase === 'visible' || this.state.phase === 'entering';
    if (onScreen && !this.reducedMotion()) {
      this.set({ scope, source, phase: 'exiting' });
      const timer = setTimeout(() => this.set({ scope, source, phase: 'hidden' }), PET_EXIT_MS);
      this.cancelPhase = () => clearTimeout(timer);
    } else if (this.state.phase === 'exiting') {
      this.state = { ...this.state, scope, source };
      this.changed();
    } else {
      this.set({ scope, source, phase: 'hidden' });
    }
  }

  // The artwork's first frame reached the screen.
  artworkPresented(): void {
    const p = this.presentation;
    if (p === null || p.withPet || p.petArtwork === null) {
      return;
    }
    invoke('mark_reminder_pet_artwork_ready', { artworkKey: p.petArtwork.key }).catch(
      (error: unknown) => console.warn('[reminders] could not confirm pet video readiness', error),
    );
  }

  artworkFailed(): void {
    console.warn('[reminders] pet video unavailable; keeping reminder actions available');
  }

  dispose(): void {
    this.cancelPhase?.();
    this.cancelPhase = null;
  }

  // `restart`: a phase change cancels the pending one.
  private set(next: PetState, restart = true): void {
    if (restart) {
      this.cancelPhase?.();
      this.cancelPhase = null;
    }
    this.state = next;
    this.changed();
    this.syncPresence();
  }

  // Calls go one after another, so the native side hears the changes in order.
  private syncPresence(): void {
    const p = this.presentation;
    if (p === null || p.tutorial) {
      return;
    }
    const shown = this.state.phase !== 'hidden' && this.state.scope === petScope(p);
    if (shown === this.sentPresence) {
      return;
    }
    this.sentPresence = shown;
    const args = { accountId: p.accountId, accountEpoch: p.accountEpoch, visible: shown };
    this.chain = this.chain
      .then(() => invoke('set_reminder_pet_presence', args))
      .then(
        () => undefined,
        (error: unknown) => console.warn('[reminders] failed to sync desktop pet visibility', error),
      );
  }
}
