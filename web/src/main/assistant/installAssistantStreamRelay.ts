// Wires the relay to the windows: requests heard from the Ask window, answers sent to it.
import type {
  AssistantStreamRelay as RelaySeam,
  AssistantStreamRelayDeps,
} from '../../device-socket/assistantSeams';
import { emitTo, type EventRecord, listen, type UnlistenFn } from '../../frame/bridge';
import { ASK_PAGE_GONE_EVENT, REQUEST_EVENT, RESPONSE_EVENT } from '../../ask/stream/messages';
import { AssistantStreamRelay } from './assistantStreamRelay';

// Only the Ask window may drive subscriptions over the main window's authenticated socket.
export const REQUESTING_WINDOW = 'ask';

export interface RelayWindowEvents {
  listen(event: string, handler: (record: EventRecord) => void): Promise<UnlistenFn>;
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

const pageWindowEvents: RelayWindowEvents = { listen, emitTo };

export function installAssistantStreamRelay(
  socket: AssistantStreamRelayDeps,
  events: RelayWindowEvents = pageWindowEvents,
): RelaySeam {
  const relay = new AssistantStreamRelay({
    send: (frame) => socket.send(frame),
    refreshCredentials: () => socket.refreshCredentials(),
    deliver: (subscriptionId, data) =>
      events.emitTo(REQUESTING_WINDOW, RESPONSE_EVENT, { subscriptionId, data }),
  });
  let disposed = false;
  const unlisten: UnlistenFn[] = [];
  const keep = (listening: Promise<UnlistenFn>, what: string) =>
    listening.then(
      (release) => (disposed ? void release() : unlisten.push(release)),
      (error: unknown) => console.error(`[assistant-stream] ${what} unavailable`, error),
    );
  keep(
    events.listen(REQUEST_EVENT, (record) => {
      if (record.source === REQUESTING_WINDOW) {
        relay.receive(record.payload);
      }
    }),
    'requests',
  );
  // Only native knows when the Ask page went; a page's own word could free another's streams.
  keep(
    events.listen(ASK_PAGE_GONE_EVENT, (record) => {
      if (record.source === 'native') {
        relay.releaseAll();
      }
    }),
    'page notices',
  );
  return {
    frame: (frame) => relay.frame(frame),
    state: (online, capabilities) => relay.state(online, capabilities),
    authError: (code) => relay.authError(code),
    dispose: () => {
      disposed = true;
      relay.state(false, []);
      for (const release of unlisten.splice(0)) {
        void release();
      }
    },
  };
}
