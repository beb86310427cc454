// What the socket hands to the assistant's turn stream, its turn watcher and the connector
// authorization watch. Their own features install the real ones; until then these do nothing.
import type { AuthErrorCode, Frame, PushFrame } from './frames';

export interface AssistantStreamRelay {
  frame(frame: PushFrame): void;
  state(online: boolean, capabilities: readonly string[]): void;
  authError(code: AuthErrorCode): void;
  dispose(): void;
}

export interface AssistantStreamRelayDeps {
  // Sends one "client.assistant" frame; throws when the socket is not online.
  send(frame: Frame): void;
  refreshCredentials(): void;
}

export interface AssistantTurnWatcher {
  receive(account: string, payload: unknown): void;
  dispose(): void;
}

export interface AssistantSeams {
  createStreamRelay(deps: AssistantStreamRelayDeps): AssistantStreamRelay;
  createTurnWatcher(account: () => string | null): AssistantTurnWatcher;
  // Returns the function that removes the watch.
  watchConnectorAuthorization(account: () => string | null): () => void;
}

export const inertAssistantSeams: AssistantSeams = {
  createStreamRelay: () => ({ frame: () => {}, state: () => {}, authError: () => {}, dispose: () => {} }),
  createTurnWatcher: () => ({ receive: () => {}, dispose: () => {} }),
  watchConnectorAuthorization: () => () => {},
};
