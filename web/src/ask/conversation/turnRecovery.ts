// Bringing the conversation back when the panel is shown: the cached conversation or the back
// end's latest, then the turn the presentation's locator names.
import { ACTIVE_TURN_STATUSES, type AssistantTurn } from '../api';
import { INITIAL_CURSOR } from '../stream';
import type { ConversationCore } from './conversationCore';
import { messagesOfTimeline } from './conversationView';
import type { SessionLocator } from './sessionLocator';
import { readTimeline } from './timelineReader';
import { isTerminal } from './turnState';

const LATEST_LIMIT = 30;
export const RECOVERY_FIRST_RETRY_MS = 250;
export const RECOVERY_LONGEST_RETRY_MS = 5_000;

export class TurnRecovery {
  constructor(private readonly core: ConversationCore) {}

  // The cached conversation first, else the back end's latest; then a turn the locator names.
  async restore(): Promise<void> {
    const core = this.core;
    const accountId = core.accountId;
    const generation = core.generation;
    if (accountId === null) {
      return;
    }
    const cached = await core.deps.cache.load(accountId);
    if (generation !== core.generation) {
      return;
    }
    if (cached !== null) {
      const { conversation } = cached;
      core.update({ messages: cached.messages, conversationId: conversation.conversationId });
      core.setPresent(cached.messages.length > 0);
      // A turn still open when the conversation was kept (the panel closed mid-answer, the page
      // gone) is followed again, as a locator of this presentation would have it.
      if (!conversation.lastTurnFinal && conversation.lastTurnId !== null && core.locator(accountId) === null) {
        core.writeLocator(accountId, {
          conversationId: conversation.conversationId,
          turnId: conversation.lastTurnId,
        });
      }
    } else {
      try {
        const latest = await core.deps.client.getLatestConversation({ limit: LATEST_LIMIT });
        if (generation !== core.generation) {
          return;
        }
        if (latest.conversation !== null) {
          const messages = messagesOfTimeline(latest.timeline?.items ?? []);
          core.update({ messages, conversationId: latest.conversation.id });
          core.setPresent(messages.length > 0);
        }
      } catch (error) {
        console.warn('[ask] could not read the latest conversation', error);
      }
    }
    await this.resumeFromLocator(generation);
  }

  // A presentation that begins with a locator for it recovers its turn, retrying a failure after
  // 250 ms, doubling up to 5 s, until it succeeds or a fresh start ends it.
  private async resumeFromLocator(generation: number): Promise<void> {
    const core = this.core;
    const accountId = core.accountId;
    if (accountId === null) {
      return;
    }
    const locator = core.locator(accountId);
    if (locator === null) {
      return;
    }
    core.recovering = true;
    let delay = RECOVERY_FIRST_RETRY_MS;
    try {
      for (;;) {
        try {
          await this.recoverOnce(generation, accountId, locator);
          return;
        } catch (error) {
          console.warn('[ask] could not recover the turn', error);
        }
        if (generation !== core.generation) {
          return;
        }
        await core.sleep(delay);
        if (generation !== core.generation) {
          return;
        }
        delay = Math.min(delay * 2, RECOVERY_LONGEST_RETRY_MS);
      }
    } finally {
      if (generation === core.generation) {
        core.recovering = false;
      }
    }
  }

  // The pending submission by its operation id, the conversation's timeline, then the turn: an
  // active one is followed again, a terminal one shown, else the timeline's last outcome stays.
  private async recoverOnce(generation: number, accountId: string, locator: SessionLocator): Promise<void> {
    const core = this.core;
    let { turnId, conversationId } = locator;
    if (locator.operationId !== null && turnId === null) {
      const admitted = await core.findByOperation(locator.operationId);
      if (generation !== core.generation) {
        return;
      }
      core.operationId = locator.operationId;
      if (admitted !== null) {
        turnId = admitted.id;
        conversationId = admitted.conversationId;
        core.writeLocator(accountId, { turnId, conversationId });
      }
    }
    let timelineTurn: AssistantTurn | null = null;
    let timelineCursor: string | null = null;
    if (conversationId !== null) {
      const timeline = await readTimeline(core.deps.client, conversationId);
      if (generation !== core.generation) {
        return;
      }
      const messages = messagesOfTimeline(timeline.items);
      core.update({ messages, conversationId });
      core.setPresent(messages.length > 0);
      timelineTurn = timeline.activeTurn === null ? null : core.learn(timeline.activeTurn);
      timelineCursor = timeline.activeTurnCursor;
    }
    let turn = timelineTurn;
    let cursor = timelineCursor;
    if (turnId !== null) {
      turn = await core.learn(await core.deps.client.getTurn({ turnId }));
      cursor = locator.turnId === turnId ? locator.cursor : turn.id === timelineTurn?.id ? timelineCursor : null;
      if (generation !== core.generation) {
        return;
      }
    }
    if (turn === null) {
      return;
    }
    core.operationId = turn.operationId;
    if (!ACTIVE_TURN_STATUSES.has(turn.status)) {
      const shownTurnId = turn.id;
      if (core.view.messages.some((message) => message.turnId === shownTurnId && message.author === 'assistant')) {
        // The timeline already shows how it ended: the kept conversation catches up with it.
        await core.saveCache();
        return;
      }
      await core.showEnded(turn, generation);
      return;
    }
    core.act({ type: 'turn', turn });
    if (!isTerminal(core.view.turn.phase)) {
      core.follow(turn.id, cursor ?? INITIAL_CURSOR);
    }
  }
}
