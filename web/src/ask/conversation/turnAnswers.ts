// What the user answers to a turn: the assistant's search and location confirmations, its action
// proposals, and the rating of an answer.
import type { ConversationCore } from './conversationCore';
import { withAskDeadline } from './deadline';
import { LocationAnswers } from './locationAnswer';
import { readTurnRatings, storeTurnRating, type TurnRating } from './turnRatings';

export class TurnAnswers {
  private readonly locations = new LocationAnswers();

  constructor(private readonly core: ConversationCore) {}

  async decideSearch(decision: 'approve' | 'decline'): Promise<void> {
    const core = this.core;
    const { turnId, confirmation, phase } = core.view.turn;
    if (turnId === null || confirmation?.kind !== 'search' || phase === 'stopping') {
      return;
    }
    core.act({ type: 'confirmation-answered' });
    try {
      const turn = await withAskDeadline('Search confirmation', core.deps.client.decideSearchConfirmation({ turnId, decision }));
      core.act({ type: 'turn', turn: core.learn(turn) });
      core.resumeFromCursor(turnId);
    } catch (error) {
      console.error('[ask] search confirmation failed', error);
      core.update({ requestFailed: true });
    }
  }

  async answerLocation(approved: boolean): Promise<void> {
    const core = this.core;
    const { turnId, confirmation } = core.view.turn;
    if (turnId === null || confirmation?.kind !== 'location') {
      return;
    }
    core.act({ type: 'confirmation-answered' });
    core.deps.track('ask_permission_result', { action: approved ? 'allow' : 'reject', permission: 'location' });
    try {
      const location = await this.locations.answer(turnId, approved, () => core.deps.invoke('get_assistant_location'));
      await withAskDeadline('Location answer', core.deps.client.respondToLocationRequest({ turnId, location }));
      core.resumeFromCursor(turnId);
    } catch (error) {
      console.error('[ask] location answer failed', error);
      core.update({ requestFailed: true });
    }
  }

  async decideAction(operationId: string, decision: 'confirm' | 'cancel', kind: string | null): Promise<string | null> {
    const core = this.core;
    try {
      const operation = await core.deps.client.decideAction({ operationId, decision: { decision } });
      if (decision === 'confirm' && kind === 'reminder.create' && operation.status === 'applied' && core.accountId !== null) {
        core.deps.markSurveyStep(core.accountId, 'reminder');
      }
      if (decision === 'confirm' && kind?.startsWith('reminder.') === true && operation.status === 'applied') {
        // The reminder may fall due within minutes: main syncs now, not at its next round.
        core.deps.requestReminderSync().catch((error: unknown) => {
          console.warn('[ask] could not ask main to sync reminders', error);
        });
      }
      return operation.status;
    } catch (error) {
      console.error('[ask] the proposal was not decided', error);
      core.update({ requestFailed: true });
      return null;
    }
  }

  async rate(turnId: string, rating: TurnRating, feedback?: { reasons: readonly string[]; comment: string }): Promise<boolean> {
    const core = this.core;
    const deps = core.deps;
    const accountId = core.accountId;
    if (accountId === null) {
      return false;
    }
    try {
      if (rating === 'up') {
        await deps.client.addTurnLike({ turnId });
      } else {
        const reason = feedback?.reasons[0];
        if (reason === undefined) {
          return false;
        }
        const comment = feedback?.comment.trim() ?? '';
        await deps.client.addTurnFeedback({ turnId, type: reason.slice(0, 30), content: comment === '' ? null : comment });
      }
    } catch (error) {
      console.error('[ask] rating failed', error);
      core.update({ requestFailed: true });
      return false;
    }
    storeTurnRating(deps.local, accountId, turnId, rating);
    core.update({ ratings: readTurnRatings(deps.local, accountId) });
    deps.track('ask_feedback_submit', {
      message_id: turnId,
      feedback_type: rating === 'up' ? 'positive' : 'negative',
      reasons: rating === 'up' ? [] : (feedback?.reasons.slice(0, 1) ?? []),
      has_comment: (feedback?.comment.trim() ?? '') !== '',
    });
    return true;
  }
}
