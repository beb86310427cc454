import { randomUUID } from 'node:crypto';
import { AssistantSettings } from './account-settings.mjs';
import { AssistantFiles } from './files.mjs';
import { STREAM_CAPABILITIES, TurnStream } from './turn-stream.mjs';
import { AssistantTurns } from './turns.mjs';
import { checkOperation } from '../reminders/operation-checks.mjs';

/** One event every 60 ms unless the command line says otherwise. */
export const DEFAULT_PACE_MS = 60;

/**
 * The create operation a confirmed "reminder.create" proposal makes: written by the assistant,
 * from Ask, due the proposal's minutes from now.
 * @param {Record<string, unknown>} action @param {string} turnId @param {number} now
 */
export function reminderOfProposal(action, turnId, now) {
  // An edited proposal may carry anything: a minute to a week ahead.
  const asked = typeof action.dueInMinutes === 'number' && Number.isFinite(action.dueInMinutes) ? action.dueInMinutes : 30;
  const minutes = Math.min(Math.max(asked, 1), 7 * 24 * 60);
  return {
    kind: 'create',
    operationId: randomUUID(),
    reminderId: randomUUID(),
    actor: { kind: 'ai', actorRef: 'ask' },
    content: typeof action.title === 'string' && action.title.trim() !== '' ? action.title : 'Reminder',
    triggerAt: new Date(now + minutes * 60_000).toISOString(),
    source: { kind: 'ask', sourceRef: turnId, originPetId: null },
  };
}

/**
 * The stand-in assistant, in memory: its turns, settings and files, and its turn stream riding
 * on the device relay (which then offers the stream's capabilities). A confirmed reminder
 * proposal is made in `reminders`, as the real service makes it in the account's reminders.
 * @param {{now: () => number, paceMs?: number, relay: import('../device-relay/relay.mjs').DeviceRelay,
 *   reminders?: import('../reminders/reminder-book.mjs').ReminderBook}} deps
 */
export function createAssistant({ now, paceMs = DEFAULT_PACE_MS, relay, reminders }) {
  const files = new AssistantFiles({ now });
  const turns = new AssistantTurns({
    now,
    paceMs,
    storeFile: (uid, content) => AssistantFiles.downloadPath(files.add(uid, content)),
    applyAction: (uid, action, turnId) => {
      if (action.kind === 'reminder.create' && reminders !== undefined) {
        reminders.apply(uid, checkOperation(reminderOfProposal(action, turnId, now())));
      }
    },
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
