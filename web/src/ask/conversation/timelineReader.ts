// Reading a conversation's timeline for recovery and stopping: the whole recent history (newest
// page first, older pages through `nextCursor`) and whether a turn is still active.
import type { AssistantClient, TimelinePage } from '../api';
import type { FinalEvent } from './turnState';

export const TIMELINE_RECOVERY_PAGES = 40;
export const COMMIT_POLLS = 40;

export interface TimelineRead {
  // Oldest first across every page read.
  items: TimelinePage['items'];
  activeTurn: TimelinePage['activeTurn'];
  activeTurnCursor: TimelinePage['activeTurnCursor'];
}

type TimelineClient = Pick<AssistantClient, 'getTimeline'>;

// A completed turn's answer: the last assistant event of its window, or null.
export async function finalAnswerOf(client: Pick<AssistantClient, 'getTurnWindow'>, turnId: string): Promise<FinalEvent | null> {
  const window = await client.getTurnWindow({ turnId });
  const last = (window.events ?? []).filter((event) => event.author === 'assistant' && event.turnId === turnId).at(-1);
  return (last as FinalEvent | undefined) ?? null;
}

export async function readTimeline(client: TimelineClient, conversationId: string): Promise<TimelineRead> {
  const newest = await client.getTimeline({ conversationId });
  const pages = [newest.items];
  let cursor = newest.nextCursor;
  for (let page = 1; page < TIMELINE_RECOVERY_PAGES && cursor !== null; page += 1) {
    const older = await client.getTimeline({ conversationId, cursor });
    pages.unshift(older.items);
    cursor = older.nextCursor;
  }
  return { items: pages.flat(), activeTurn: newest.activeTurn, activeTurnCursor: newest.activeTurnCursor };
}

// Waits until a commit in progress is over: the timeline shows no active turn. False when it
// still shows one after every poll.
export async function waitForCommit(
  client: TimelineClient,
  conversationId: string,
  sleep: (ms: number) => Promise<void>,
  spacingMs: number,
): Promise<boolean> {
  for (let poll = 0; poll < COMMIT_POLLS; poll += 1) {
    const page = await client.getTimeline({ conversationId });
    if (page.activeTurn === null) {
      return true;
    }
    await sleep(spacingMs);
  }
  return false;
}
