// Stopping the turn shown, or the one a waiting submission, the locator or the operation admits.
import { ACTIVE_TURN_STATUSES, type AssistantTurn } from '../api';
import type { ConversationCore } from './conversationCore';
import { AskOperationDeadlineError, withAskDeadline } from './deadline';
import { isTerminal } from './turnState';

export class TurnStop {
  constructor(private readonly core: ConversationCore) {}

  async stop(): Promise<void> {
    const core = this.core;
    const operationId = core.operationId;
    const before = core.view.turn.phase;
    if (operationId === null || core.stoppingOperation === operationId || before === 'idle' || isTerminal(before)) {
      return;
    }
    core.stoppingOperation = operationId;
    core.deps.track('superpower_ask_stop');
    core.act({ type: 'stop-requested' });
    const generation = core.generation;
    try {
      const found = await this.turnToStop(operationId);
      if (generation !== core.generation) {
        return;
      }
      if (found === null) {
        // No conversation known: nothing was admitted to stop.
        core.stoppingOperation = null;
        core.act({ type: 'stop-failed', phase: before });
        this.afterStopWithoutTurn();
        return;
      }
      if (typeof found !== 'string') {
        await core.showEnded(found, generation);
        return;
      }
      const turnId = found;
      const answer = await withAskDeadline('Stop', core.deps.client.stopTurn({ turnId }));
      if (generation !== core.generation) {
        return;
      }
      core.learn(answer.turn);
      if (answer.result === 'already_terminal' && answer.turn.status === 'completed') {
        // Too late to stop: the answer is there, and it is what the user sees.
        await core.showEnded(answer.turn, generation);
        return;
      }
      core.act({ type: 'stop-answered', result: answer.result, turn: answer.turn });
    } catch (error) {
      console.error('[ask] stop failed', error);
      core.stoppingOperation = null;
      if (generation === core.generation) {
        core.act({ type: 'stop-failed', phase: before });
        core.update({ requestFailed: true });
        this.afterStopWithoutTurn();
      }
    }
  }

  // A stop that found nothing to stop, for a message whose submission has given up meanwhile:
  // that message was never admitted, and sending may start over.
  private afterStopWithoutTurn(): void {
    const core = this.core;
    if (core.submission === null && !core.waitingForAdmission) {
      core.act({ type: 'admission-lost' });
    }
  }

  // The id of the turn a stop applies to: the one shown, the one the waiting submission admits,
  // the locator's (when still active; a terminal one is the answer itself), the one admitted for
  // the operation, else the conversation's active turn. Null when no conversation is known.
  private async turnToStop(operationId: string): Promise<string | AssistantTurn | null> {
    const core = this.core;
    if (core.view.turn.turnId !== null) {
      return core.view.turn.turnId;
    }
    const submission = core.submission;
    if (submission !== null && submission.operationId === operationId) {
      const admitted = await submission.admitted;
      if (admitted !== null) {
        return ACTIVE_TURN_STATUSES.has(admitted.status) ? admitted.id : admitted;
      }
    }
    const locator = core.locator();
    if (locator?.turnId != null) {
      const turn = core.learn(await withAskDeadline('Turn lookup', core.deps.client.getTurn({ turnId: locator.turnId })));
      return ACTIVE_TURN_STATUSES.has(turn.status) ? turn.id : turn;
    }
    for (const pending of new Set([operationId, locator?.operationId ?? operationId])) {
      const admitted = await core.findByOperation(pending);
      if (admitted !== null) {
        return admitted.id;
      }
    }
    const conversationId = core.view.conversationId ?? locator?.conversationId ?? null;
    if (conversationId === null) {
      return null;
    }
    const page = await withAskDeadline('Timeline lookup', core.deps.client.getTimeline({ conversationId }));
    if (page.activeTurn === null) {
      throw new AskOperationDeadlineError('Turn admission reconciliation');
    }
    return core.learn(page.activeTurn).id;
  }
}
