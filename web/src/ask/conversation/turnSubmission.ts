// Sending a message as a turn: why it cannot be sent now, settling an operation sent before a
// reload, the submission itself and what its refusals leave in the view.
import { ACTIVE_TURN_STATUSES, AssistantApiError, type AssistantTurn } from '../api';
import { INITIAL_CURSOR } from '../stream';
import { LOOKUP_SPACING_MS, type ConversationCore } from './conversationCore';
import type { SendMethod } from './conversationView';
import { AskOperationDeadlineError, withAskDeadline } from './deadline';
import { submissionProblem } from './submission';
import { waitForCommit } from './timelineReader';
import { openTurnAnalyticsEntry } from './turnAnalytics';
import { IDLE, isTerminal } from './turnState';
import type { UsageGate } from './usageGate';

const systemTimeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

export interface PendingSubmission {
  operationId: string;
  admitted: Promise<AssistantTurn | null>;
}

export class TurnSubmission {
  // The submission waiting for its answer: a stop pressed meanwhile takes the turn it admits.
  pending: PendingSubmission | null = null;

  constructor(
    private readonly core: ConversationCore,
    private readonly gate: UsageGate,
  ) {}

  // Why a message cannot be sent now, or an empty list.
  refusals(text: string): string[] {
    const core = this.core;
    const reasons: string[] = [];
    if (core.view.block !== null) {
      reasons.push(core.view.block.kind);
    }
    const problem = submissionProblem(text);
    if (problem !== null) {
      reasons.push(problem);
    }
    const phase = core.view.turn.phase;
    if (phase !== 'idle' && !isTerminal(phase)) {
      reasons.push(`turn ${phase}`);
    }
    if (core.waitingForAdmission) {
      reasons.push('submission pending');
    }
    if (core.recovering) {
      reasons.push('recovering');
    }
    if (core.accountId === null) {
      reasons.push('signed out');
    }
    return reasons;
  }

  send(text: string, method: SendMethod): boolean {
    const reasons = this.refusals(text);
    const accountId = this.core.accountId;
    if (reasons.length > 0 || accountId === null) {
      console.info('[ask] send blocked', reasons.join(', '));
      return false;
    }
    void this.submit(accountId, text, method);
    return true;
  }

  private async submit(accountId: string, text: string, method: SendMethod) {
    const core = this.core;
    const deps = core.deps;
    const generation = core.generation;
    core.waitingForAdmission = true;
    core.update({ returnedText: null });
    try {
      await this.settleEarlierOperation(accountId, generation);
    } catch (error) {
      console.warn('[ask] the earlier message could not be settled', error);
      core.waitingForAdmission = false;
      core.update({ requestFailed: true });
      return;
    }
    const operationId = crypto.randomUUID();
    core.operationId = operationId;
    openTurnAnalyticsEntry(deps.local, accountId, operationId, deps.now());
    deps.track('ask_sent', { method, has_quote: false, operation_id: operationId });
    deps
      .invoke('mark_ask_message_sent')
      .then((mode) => core.panelModeAnswered(mode))
      .catch((error: unknown) => console.error('[ask] could not grow the panel', error));

    core.abortStream();
    const conversationId = core.view.conversationId;
    const createdAt = new Date(deps.now()).toISOString();
    const messages = core.withFinishedTurn();
    core.update({
      messages: [...messages, { id: operationId, author: 'user', content: text, request: { operationId, conversationId, createdAt } }],
      requestFailed: false,
      turn: IDLE,
    });
    core.act({ type: 'submitting' });
    core.sentInPresentation += 1;
    core.writeLocator(accountId, { operationId, conversationId, turnId: null, cursor: null });

    const zone = (deps.timeZone ?? systemTimeZone)();
    const answer = withAskDeadline(
      'Turn submission',
      deps.client.submitTurn({
        operationId,
        conversationId,
        message: text,
        timeZone: zone,
        clientContext: { timeZone: zone, location: { status: 'not_requested' } },
      }),
    );
    const submission = { operationId, admitted: answer.then((admitted) => admitted, () => null) };
    this.pending = submission;
    let turn: AssistantTurn;
    try {
      turn = await answer;
    } catch (error) {
      core.waitingForAdmission = false;
      if (generation === core.generation) {
        this.submissionFailed(accountId, operationId, text, error);
      }
      return;
    } finally {
      if (this.pending === submission) {
        this.pending = null;
      }
    }
    core.waitingForAdmission = false;
    if (generation !== core.generation) {
      return;
    }
    core.learn(turn);
    if (conversationId !== null && turn.conversationId !== conversationId) {
      console.warn('[assistant] agent turn landed in another conversation');
    }
    deps.markSurveyStep(accountId, 'ask');
    core.writeLocator(accountId, {
      conversationId: turn.conversationId,
      turnId: turn.id,
      cursor: null,
    });
    void deps.cache.markLastTurn(accountId, turn.id, false);
    core.update({
      conversationId: turn.conversationId,
      messages: core.view.messages.map((message) =>
        message.id === operationId && message.request !== undefined
          ? { ...message, turnId: turn.id, request: { ...message.request, conversationId: turn.conversationId, turnId: turn.id } }
          : message,
      ),
    });
    if (core.view.messages.length > 0) {
      core.setPresent(true);
    }
    core.act({ type: 'turn', turn });
    core.follow(turn.id, INITIAL_CURSOR);
  }

  // An operation the locator names without a turn (sent before a reload, or never answered) may
  // have been admitted without us hearing: stop it and let its commit end before sending anew.
  private async settleEarlierOperation(accountId: string, generation: number): Promise<void> {
    const core = this.core;
    const locator = core.locator(accountId);
    if (locator?.operationId == null || locator.turnId !== null) {
      return;
    }
    const earlier = await core.findByOperation(locator.operationId);
    if (earlier === null || !ACTIVE_TURN_STATUSES.has(earlier.status) || generation !== core.generation) {
      return;
    }
    const answer = await withAskDeadline('Stop', core.deps.client.stopTurn({ turnId: earlier.id }));
    core.learn(answer.turn);
    if (answer.result === 'commit_in_progress' && !(await waitForCommit(core.deps.client, earlier.conversationId, core.sleep, LOOKUP_SPACING_MS))) {
      throw new AskOperationDeadlineError('Commit');
    }
  }

  private submissionFailed(accountId: string, operationId: string, text: string, error: unknown): void {
    const core = this.core;
    const apiError = error instanceof AssistantApiError ? error : null;
    const code = apiError?.code ?? null;
    if (code === 'ASK_REGION_UNAVAILABLE') {
      this.gate.regionRefused();
      core.act({ type: 'submission-failed', deadlinePassed: false });
      core.update({
        turn: IDLE,
        returnedText: text,
        messages: core.view.messages.filter((message) => message.id !== operationId),
      });
      return;
    }
    if (code === 'ASK_DAILY_LIMIT_EXCEEDED' || code === 'AGENT_WEEKLY_LIMIT_EXCEEDED' || code === 'AGENT_METERING_UNAVAILABLE') {
      core.writeLocator(accountId, { operationId: null, turnId: null, cursor: null });
      this.gate.limitReached(code, apiError);
      core.act({ type: 'submission-failed', deadlinePassed: false });
      return;
    }
    console.error('[ask] the message was not accepted', error);
    core.act({ type: 'submission-failed', deadlinePassed: error instanceof AskOperationDeadlineError });
    core.update({ requestFailed: true });
  }
}
