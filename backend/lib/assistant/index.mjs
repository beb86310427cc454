import { AssistantSettings } from './account-settings.mjs';
import { AssistantFiles } from './files.mjs';
import { STREAM_CAPABILITIES, TurnStream } from './turn-stream.mjs';
import { AssistantTurns } from './turns.mjs';

/** One event every 60 ms unless the command line says otherwise. */
export const DEFAULT_PACE_MS = 60;

/**
 * The stand-in assistant, in memory: its turns, settings and files, and its turn stream riding
 * on the device relay (which then offers the stream's capabilities).
 * @param {{now: () => number, paceMs?: number, relay: import('../device-relay/relay.mjs').DeviceRelay}} deps
 */
export function createAssistant({ now, paceMs = DEFAULT_PACE_MS, relay }) {
  const files = new AssistantFiles({ now });
  const turns = new AssistantTurns({
    now,
    paceMs,
    storeFile: (uid, content) => AssistantFiles.downloadPath(files.add(uid, content)),
  });
  const settings = new AssistantSettings({ now });
  const stream = new TurnStream({
    turns,
    verify: relay.verify,
    send: (connectionId, fields) => {
      const connection = relay.connections.get(connectionId);
      if (connection !== undefined) relay.send(connection, fields);
    },
  });
  relay.offer(STREAM_CAPABILITIES);
  relay.onAssistant = (connection, frame) => stream.receive(connection, frame);
  relay.onDisconnect = (connectionId) => stream.disconnected(connectionId);
  return {
    turns,
    settings,
    files,
    stream,
    reset: () => {
      turns.reset();
      settings.reset();
      files.reset();
      stream.reset();
    },
  };
}
