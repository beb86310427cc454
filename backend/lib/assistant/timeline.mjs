import { isTerminalTurn, publicTurn } from './turns.mjs';

export const TIMELINE_PAGE_LIMIT = 200;

/**
 * A timeline page of an account's conversation: items oldest first, the newest `limit` before
 * `cursor` (an index into the whole timeline); `nextCursor` reaches further back.
 * @param {import('./turns.mjs').AssistantTurns} turns @param {string} uid @param {string} conversationId
 * @param {{limit: number, cursor?: string}} page
 */
export function timelinePage(turns, uid, conversationId, { limit, cursor }) {
  /** @type {Record<string, unknown>[]} */
  const items = [];
  const events = turns.conversations.get(conversationId) ?? [];
  const ownTurns = [...turns.turns.values()].filter((turn) => turn.uid === uid && turn.conversationId === conversationId);
  for (const event of events) items.push({ type: 'event', event });
  for (const turn of ownTurns) {
    if (turn.status === 'failed' || turn.status === 'cancelled') {
      items.push({
        type: 'turn_outcome',
        outcome: {
          turnId: turn.id,
          status: turn.status === 'cancelled' ? 'stopped' : 'failed',
          attempt: turn.attempt,
          safeErrorCode: turn.status === 'cancelled' ? 'turn_cancelled' : turn.safeErrorCode,
          createdAt: turn.completedAt,
        },
      });
    }
  }
  items.sort((a, b) => String(createdAtOf(a)).localeCompare(String(createdAtOf(b))));
  const end = cursor === undefined ? items.length : Math.min(Number(cursor), items.length);
  const start = Math.max(0, end - Math.min(limit, TIMELINE_PAGE_LIMIT));
  const active = ownTurns.find((turn) => !isTerminalTurn(turn));
  const last = active?.events.at(-1);
  return {
    items: items.slice(start, end),
    activeTurn: active === undefined ? null : publicTurn(active),
    activeTurnCursor: active === undefined ? null : last === undefined ? '0-0' : `${last.attempt}-${last.sequence}`,
    nextCursor: start > 0 ? String(start) : null,
  };
}

/** @param {Record<string, any>} item */
function createdAtOf(item) {
  return item.type === 'event' ? item.event.createdAt : item.outcome.createdAt;
}
