// The Ask window's conversation: submits a message as a turn, follows it through the Ask loop,
// stops it, answers the assistant's confirmations, rates answers, keeps the usage state and
// brings the conversation back from the cache when the panel is shown again. Each concern lives
// in its own module; this class is the one surface the window and its tests use.
import { ConversationCore } from './conversationCore';
import type { ConversationDeps, ConversationView, SendMethod } from './conversationView';
import { removeSessionLocators, resumeSessionLocator } from './sessionLocator';
import { TurnAnswers } from './turnAnswers';
import type { TurnRating } from './turnRatings';
import { readTurnRatings } from './turnRatings';
import { TurnRecovery } from './turnRecovery';
import { TurnStop } from './turnStop';
import { isTerminal } from './turnState';
import { TurnSubmission } from './turnSubmission';
import { UsageGate } from './usageGate';

export { LOOKUP_SPACING_MS, OPERATION_LOOKUPS, PROGRESS_POLL_MS } from './conversationCore';
export { type AskBlock, type ConversationDeps, type ConversationView, messagesOfTimeline, type SendMethod } from './conversationView';
export { RECOVERY_FIRST_RETRY_MS, RECOVERY_LONGEST_RETRY_MS } from './turnRecovery';

export class AskConversation {
  private readonly core: ConversationCore;
  private readonly gate: UsageGate;
  private readonly recovery: TurnRecovery;
  private readonly submission: TurnSubmission;
  private readonly stopper: TurnStop;
  private readonly answers: TurnAnswers;

  constructor(deps: ConversationDeps) {
    this.core = new ConversationCore(deps);
    this.gate = new UsageGate(this.core);
    this.recovery = new TurnRecovery(this.core);
    this.submission = new TurnSubmission(this.core, this.gate);
    this.stopper = new TurnStop(this.core);
    this.answers = new TurnAnswers(this.core);
    this.core.onMeteringFailure = () => void this.gate.refreshUsage();
  }

  subscribe = (listener: () => void): (() => void) => this.core.subscribe(listener);

  snapshot = (): ConversationView => this.core.view;

  // --- account and presentation -------------------------------------------------------------

  get account(): string | null {
    return this.core.accountId;
  }

  // Another account (or none) aborts the stream and starts the view afresh for it.
  async setAccount(accountId: string | null): Promise<void> {
    const core = this.core;
    if (accountId === core.accountId) {
      return;
    }
    // The conversation shown so far stays in the cache of the account it belongs to.
    void core.persist();
    core.accountId = accountId;
    this.gate.forget();
    core.reset();
    core.update({ ratings: accountId === null ? {} : readTurnRatings(core.deps.local, accountId), block: null });
    if (accountId !== null) {
      await Promise.all([this.gate.refreshUsage(), this.gate.refreshRegion(), this.recovery.restore()]);
    }
  }

  // A presentation adopted when the page loads keeps the locator, one that resumes the closed
  // presentation takes it over, and a fresh one starts afresh. Each reopening lifts the daily
  // limit: the back end says again when it still holds.
  async present(presentationId: number, fresh: boolean): Promise<void> {
    const core = this.core;
    core.shown = true;
    if (presentationId === core.presentationId && !fresh) {
      return;
    }
    core.presentationId = presentationId;
    core.sentInPresentation = 0;
    if (fresh) {
      removeSessionLocators(core.deps.session);
    } else if (core.accountId !== null) {
      resumeSessionLocator(core.deps.session, presentationId, core.accountId);
    }
    this.gate.liftDailyLimit();
    core.reset();
    await this.recovery.restore();
  }

  restore(): Promise<void> {
    return this.recovery.restore();
  }

  refreshUsage(): Promise<void> {
    return this.gate.refreshUsage();
  }

  // --- the turn -------------------------------------------------------------------------------

  // Why a message cannot be sent now, or an empty list.
  refusals(text: string): string[] {
    return this.submission.refusals(text);
  }

  send(text: string, method: SendMethod): boolean {
    return this.submission.send(text, method);
  }

  stop(): Promise<void> {
    return this.stopper.stop();
  }

  decideSearch(decision: 'approve' | 'decline'): Promise<void> {
    return this.answers.decideSearch(decision);
  }

  answerLocation(approved: boolean): Promise<void> {
    return this.answers.answerLocation(approved);
  }

  rate(turnId: string, rating: TurnRating, feedback?: { reasons: readonly string[]; comment: string }): Promise<boolean> {
    return this.answers.rate(turnId, rating, feedback);
  }

  decideAction(operationId: string, decision: 'confirm' | 'cancel', kind: string | null): Promise<string | null> {
    return this.answers.decideAction(operationId, decision, kind);
  }

  // --- closing ----------------------------------------------------------------------------------

  // The panel closed: keep the conversation and clear the view. An exchange still open (a
  // message waiting for its turn, an answer on its way) is kept with it: the locator stays for
  // the presentation that resumes this one, and the cache says its last turn is not final, so
  // the next opening follows that turn to its answer.
  async closed(): Promise<void> {
    const core = this.core;
    core.deps.track('ask_end', { message_count: core.sentInPresentation });
    core.sentInPresentation = 0;
    core.shown = false;
    const phase = core.view.turn.phase;
    const open = core.waitingForAdmission || (phase !== 'idle' && !isTerminal(phase));
    const kept = core.cacheRecord();
    if (!open) {
      removeSessionLocators(core.deps.session);
    }
    // Cleared before the cache is written: a presentation begun meanwhile is not cleared again.
    core.reset();
    await core.writeCache(kept);
  }

  // Keeps the conversation in the cache while no turn is open: on an account change, or the page
  // going away without a close handshake (its locator keeps an open turn for the reload).
  persist(): Promise<void> {
    return this.core.persist();
  }

  dismissError(): void {
    this.core.update({ requestFailed: false });
  }

  dispose(): void {
    this.core.dispose();
  }
}
