// The main window's side of the pet protocol: it sends the offer (or null while the pet must
// not show it), answers requests and runs the pet's clicks.
import type { UpdatePrompt } from './attemptRecord';
import {
  appearEvent,
  PET_SOURCE,
  UPDATE_ACTION_EVENT,
  UPDATE_REQUEST_EVENT,
  UPDATE_SHOWN_EVENT,
  UPDATE_STATE_EVENT,
} from './petPromptProtocol';

export interface RelayBridge {
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export interface MainPromptRelayDeps {
  bridge: RelayBridge;
  prompt(): UpdatePrompt | null;
  deferPetPrompt(): boolean;
  runUpdate(source: 'desktop_pet'): void;
  track(name: string, properties: Record<string, unknown>): void;
}

export class MainPromptRelay {
  private readonly releases: (() => void)[] = [];
  private ended = false;

  constructor(private readonly deps: MainPromptRelayDeps) {}

  start(): void {
    const on = (event: string, handler: (payload: unknown) => void) => {
      this.deps.bridge.listen(event, handler).then(
        (release) => (this.ended ? release() : this.releases.push(release)),
        (error: unknown) => console.error(`[updates] could not listen to ${event}`, error),
      );
    };
    on(UPDATE_REQUEST_EVENT, () => this.send());
    on(UPDATE_ACTION_EVENT, (payload) => {
      if (payload === PET_SOURCE) {
        this.deps.runUpdate(PET_SOURCE);
      }
    });
    on(UPDATE_SHOWN_EVENT, (payload) => {
      const prompt = this.deps.prompt();
      if (payload === PET_SOURCE && prompt !== null) {
        const [name, properties] = appearEvent(prompt);
        this.deps.track(name, { ...properties, source: PET_SOURCE });
      }
    });
  }

  // Called whenever the prompt or the deferral changes.
  send(): void {
    const payload = this.deps.deferPetPrompt() ? null : this.deps.prompt();
    this.deps.bridge.emitTo('pet', UPDATE_STATE_EVENT, payload).catch((error: unknown) => {
      console.error('[updates] could not send the update state to the pet', error);
    });
  }

  end(): void {
    this.ended = true;
    this.releases.splice(0).forEach((release) => release());
  }
}
