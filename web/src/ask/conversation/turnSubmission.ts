// Sending a message as a turn: why it cannot be sent now, settling an operation sent before a
// reload, the submission itself and what its refusals leave in the view.
import { ACTIVE_TURN_STATUSES, AssistantApiError, type AssistantTurn } from '../api';
import { INITIAL_CURSOR } from '../stream';
import { LOOKUP_SPACING_MS, type ConversationCore } from './conversationCore';
import type { SendMethod } from './conversationView';
import { AskOperationDeadlineError, withAskDeadline } from './deadline';
import { withFinishedTurn } from './keptConversation';
import { lateAdmission } from './lateAdmission';
import { readSessionLocator, writeSessionLocator } from './sessionLocator';
import { submissionProblem } from './submission';
import { waitForCommit } from './timelineReader';
import { openTurnAnalyticsEntry } from './turnAnalytics';
import { IDLE, isTerminal } from './turnState';
import type { UsageGate } from './usageGate';

const systemTimeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

export class TurnSubmission {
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
    openTurnAnalyticsEntry(core.deps.local, accountId, operationId, core.deps.now());
    core.deps.track('ask_sent', { method, has_quote: false, operation_id: operationId });
    core.deps
      .invoke('mark_ask_message_sent')
      .then((mode) => core.panelModeAnswered(mode))
      .catch((error: unknown) => console.error('[ask] could not grow the panel', error));

    core.abortStream();
    const conversationId = core.view.conversationId;
    const createdAt = new Date(core.deps.now()).toISOString();
    const messages = withFinishedTurn(core.view.messages, core.view.turn);
    core.update({
      messages: [...messages, { id: operationId, author: 'user', content: text, request: { operationId, conversationId, createdAt } }],
      requestFailed: false,
      turn: IDLE,
    });
    core.act({ type: 'submitting' });
    core.sentInPresentation += 1;
    core.writeLocator(accountId, { operationId, conversationId, turnId: null, cursor: null });

    const zone = (core.deps.timeZone ?? systemTimeZone)();
    const sent = core.deps.client.submitTurn({
      operationId,
      conversationId,
      message: text,
      timeZone: zone,
      clientContext: { timeZone: zone, location: { status: 'not_requested' } },
    });
    let admit: (turn: AssistantTurn | null) => void = () => {};
    const submission = { operationId, admitted: new Promise<AssistantTurn | null>((resolve) => (admit = resolve)) };
    core.submission = submission;
    let turn: AssistantTurn | null = null;
    let late = false;
    try {
      turn = await withAskDeadline('Turn submission', sent);
    } catch (error) {
      if (generation === core.generation) {
        this.submissionFailed(accountId, operationId, text, error);
        // Shown as reconnecting meanwhile, with sending held until the turn is found or given up.
        late = error instanceof AskOperationDeadlineError;
        if (late) {
          turn = await lateAdmission(sent, () => core.findByOperation(operationId).catch(() => null));
        }
      }
    }
    admit(turn);
    if (core.submission === submission) {
      core.submission = null;
    }
    core.waitingForAdmission = false;
    if (turn === null) {
      if (late && generation === core.generation) {
        core.act({ type: 'admission-lost' });
      }
      return;
    }
    if (generation !== core.generation) {
      // The panel closed meanwhile: the locator it kept names the turn for the next opening.
      core.learn(turn);
      this.recordAdmission(accountId, operationId, turn);
      return;
    }
    if (late) {
      core.update({ requestFailed: false });
    }
    core.learn(turn);
    if (conversationId !== null && turn.conversationId !== conversationId) {
      console.warn('[assistant] agent turn landed in another conversation');
    }
    core.deps.markSurveyStep(accountId, 'ask');
    core.writeLocator(accountId, {
      conversationId: turn.conversationId,
      turnId: turn.id,
      cursor: null,
    });
    void core.deps.cache.markLastTurn(accountId, turn.id, false);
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
    if (!ACTIVE_TURN_STATUSES.has(turn.status)) {
      // Admitted already ended (late, say): its stream would be ignored, so it is shown as ended.
      await core.showEnded(turn, generation);
      return;
    }
    core.act({ type: 'turn', turn });
    core.follow(turn.id, INITIAL_CURSOR);
  }

  // Writes a turn admitted after its presentation moved on into the locator still waiting for it.
  private recordAdmission(accountId: string, operationId: string, turn: AssistantTurn): void {
    const core = this.core;
    const locator = readSessionLocator(core.deps.session);
    if (locator?.accountId === accountId && locator.operationId === operationId && locator.turnId === null) {
      writeSessionLocator(core.deps.session, locator.presentationId, accountId, {
        conversationId: turn.conversationId,
        turnId: turn.id,
      });
    }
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
