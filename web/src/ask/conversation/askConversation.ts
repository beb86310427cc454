// The Ask window's conversation: submits a message as a turn, follows it through the Ask loop,
// stops it, answers the assistant's confirmations, rates answers, keeps the usage state and
// brings the conversation back from the cache when the panel is shown again.
import type { StorageArea } from '../../frame/storage/storageArea';
import {
  ACTIVE_TURN_STATUSES,
  AssistantApiError,
  type AssistantClient,
  type AssistantTurn,
  type ConversationEvent,
  type TimelinePage,
  type UsageState,
} from '../api';
import { AskTurnLoop, INITIAL_CURSOR } from '../stream';
import { type ChatMessage, failureMessageId } from './chatMessage';
import type { ConversationCache } from './conversationCache';
import { AskOperationDeadlineError, withAskDeadline } from './deadline';
import { lateAdmission } from './lateAdmission';
import { keptConversation, type KeptConversation, withFinishedTurn } from './keptConversation';
import { LocationAnswers } from './locationAnswer';
import {
  locatorFor,
  readSessionLocator,
  removeSessionLocators,
  resumeSessionLocator,
  type SessionLocator,
  writeSessionLocator,
} from './sessionLocator';
import { submissionProblem } from './submission';
import { finalAnswerOf, readTimeline, waitForCommit } from './timelineReader';
import { openTurnAnalyticsEntry } from './turnAnalytics';
import { readTurnRatings, storeTurnRating, type TurnRating } from './turnRatings';
import { type FinalEvent, IDLE, isTerminal, type TurnAction, turnReducer, type TurnState } from './turnState';

export const PROGRESS_POLL_MS = 2_000;
export const OPERATION_LOOKUPS = 40;
export const LOOKUP_SPACING_MS = 250;
const LATEST_LIMIT = 30;
export const RECOVERY_FIRST_RETRY_MS = 250;
export const RECOVERY_LONGEST_RETRY_MS = 5_000;

export type AskBlock =
  | { kind: 'region' }
  | { kind: 'daily-limit'; limit: number | null }
  | { kind: 'usage'; usage: UsageState };

export interface ConversationView {
  messages: readonly ChatMessage[];
  turn: TurnState;
  conversationId: string | null;
  // The single error state of failed submissions, stops and confirmations.
  requestFailed: boolean;
  block: AskBlock | null;
  ratings: Readonly<Record<string, TurnRating>>;
  // The text given back to the composer when a submission was refused by the region gate.
  returnedText: string | null;
  // The panel mode native answered last ("bar" or "panel"), or null before any answer.
  panelMode: string | null;
}

export interface ConversationDeps {
  client: AssistantClient;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  local: StorageArea;
  session: StorageArea;
  cache: ConversationCache;
  track(name: string, properties?: Record<string, unknown>): void;
  reportTurn(accountId: string, turn: AssistantTurn): void;
  markSurveyStep(accountId: string, step: 'ask' | 'reminder'): void;
  // Asks the main window to sync reminders: an answer made or changed one on the server.
  requestReminderSync(): Promise<void>;
  now(): number;
  sleep?(ms: number): Promise<void>;
  timeZone?(): string;
  // Whether the page is on screen (the window shown); true when not given.
  visible?(): boolean;
}

export type SendMethod = 'enter' | 'submit_button';

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const systemTimeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

// The conversation's events as chat messages, oldest first.
export function messagesOfTimeline(items: TimelinePage['items']): ChatMessage[] {
  const messages: ChatMessage[] = [];
  for (const item of items) {
    if (item.type === 'event') {
      const { event } = item;
      messages.push({ id: event.eventId, author: event.author, content: event.content, turnId: event.turnId, event });
    } else if (item.outcome.status === 'failed') {
      messages.push({ id: failureMessageId(item.outcome.turnId), author: 'assistant', content: '', turnId: item.outcome.turnId });
    }
  }
  return messages;
}

export class AskConversation {
  private view: ConversationView = {
    messages: [],
    turn: IDLE,
    conversationId: null,
    requestFailed: false,
    block: null,
    ratings: {},
    returnedText: null,
    panelMode: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly loop = new AskTurnLoop();
  private readonly locations = new LocationAnswers();
  private readonly sleep: (ms: number) => Promise<void>;
  private accountId: string | null = null;
  private presentationId = 0;
  // Bumped by every fresh start: work begun before it no longer touches the view.
  private generation = 0;
  private operationId: string | null = null;
  private waitingForAdmission = false;
  // The submission waiting for its answer: a stop pressed meanwhile takes the turn it admits.
  private submission: { operationId: string; admitted: Promise<AssistantTurn | null> } | null = null;
  private recovering = false;
  private stoppingOperation: string | null = null;
  private progressTimer: ReturnType<typeof setInterval> | null = null;
  private lastProgressAt = '';
  private sentInPresentation = 0;
  // A presentation is shown, from its start to the close the native side confirmed.
  private shown = false;
  private regionBlocked = false;
  private dailyLimit: number | null | undefined = undefined;
  private usage: UsageState | null = null;

  constructor(private readonly deps: ConversationDeps) {
    this.sleep = deps.sleep ?? defaultSleep;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ConversationView => this.view;

  private update(change: Partial<ConversationView>): void {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) {
      listener();
    }
  }

  private act(action: TurnAction): void {
    const before = this.view.turn;
    const turn = turnReducer(before, action);
    if (turn !== before) {
      this.update({ turn });
      this.afterTurnChange(before, turn);
    }
  }

  private afterTurnChange(before: TurnState, turn: TurnState): void {
    if (turn.turnId !== null && !isTerminal(turn.phase) && this.progressTimer === null) {
      this.startProgress();
    }
    if (isTerminal(turn.phase) && !isTerminal(before.phase)) {
      this.stopProgress();
      void this.saveCache();
      if (turn.phase === 'failed' && (turn.failureCode === 'agent_weekly_limit_exceeded' || turn.failureCode === 'agent_metering_unavailable')) {
        void this.refreshUsage();
      }
    }
  }

  // --- account and presentation -------------------------------------------------------------

  get account(): string | null {
    return this.accountId;
  }

  // Another account (or none) aborts the stream and starts the view afresh for it.
  async setAccount(accountId: string | null): Promise<void> {
    if (accountId === this.accountId) {
      return;
    }
    // The conversation shown so far stays in the cache of the account it belongs to.
    void this.persist();
    this.accountId = accountId;
    this.regionBlocked = false;
    this.dailyLimit = undefined;
    this.usage = null;
    this.reset();
    this.update({ ratings: accountId === null ? {} : readTurnRatings(this.deps.local, accountId), block: null });
    if (accountId !== null) {
      await Promise.all([this.refreshUsage(), this.refreshRegion(), this.restore()]);
    }
  }

  // A presentation adopted when the page loads keeps the locator, one that resumes the closed
  // presentation takes it over, and a fresh one starts afresh. Each reopening lifts the daily
  // limit: the back end says again when it still holds.
  async present(presentationId: number, fresh: boolean): Promise<void> {
    this.shown = true;
    if (presentationId === this.presentationId && !fresh) {
      return;
    }
    this.presentationId = presentationId;
    this.sentInPresentation = 0;
    if (fresh) {
      removeSessionLocators(this.deps.session);
    } else if (this.accountId !== null) {
      resumeSessionLocator(this.deps.session, presentationId, this.accountId);
    }
    if (this.dailyLimit !== undefined) {
      this.dailyLimit = undefined;
      this.updateBlock();
    }
    this.reset();
    await this.restore();
  }

  private reset(): void {
    this.generation += 1;
    this.loop.abort();
    this.stopProgress();
    this.operationId = null;
    this.waitingForAdmission = false;
    this.recovering = false;
    this.stoppingOperation = null;
    this.update({ messages: [], turn: IDLE, conversationId: null, requestFailed: false, returnedText: null });
  }

  // The cached conversation first, else the back end's latest; then a turn the locator names.
  async restore(): Promise<void> {
    const accountId = this.accountId;
    const generation = this.generation;
    if (accountId === null) {
      return;
    }
    const cached = await this.deps.cache.load(accountId);
    if (generation !== this.generation) {
      return;
    }
    if (cached !== null) {
      const { conversation } = cached;
      this.update({ messages: cached.messages, conversationId: conversation.conversationId });
      this.setPresent(cached.messages.length > 0);
      // A turn still open when the conversation was kept (the panel closed mid-answer, the page
      // gone) is followed again, as a locator of this presentation would have it.
      if (!conversation.lastTurnFinal && conversation.lastTurnId !== null && locatorFor(this.deps.session, this.presentationId, accountId) === null) {
        writeSessionLocator(this.deps.session, this.presentationId, accountId, {
          conversationId: conversation.conversationId,
          turnId: conversation.lastTurnId,
        });
      }
    } else {
      try {
        const latest = await this.deps.client.getLatestConversation({ limit: LATEST_LIMIT });
        if (generation !== this.generation) {
          return;
        }
        if (latest.conversation !== null) {
          const messages = messagesOfTimeline(latest.timeline?.items ?? []);
          this.update({ messages, conversationId: latest.conversation.id });
          this.setPresent(messages.length > 0);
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
    const accountId = this.accountId;
    if (accountId === null) {
      return;
    }
    const locator = locatorFor(this.deps.session, this.presentationId, accountId);
    if (locator === null) {
      return;
    }
    this.recovering = true;
    let delay = RECOVERY_FIRST_RETRY_MS;
    try {
      for (;;) {
        try {
          await this.recoverOnce(generation, accountId, locator);
          return;
        } catch (error) {
          console.warn('[ask] could not recover the turn', error);
        }
        if (generation !== this.generation) {
          return;
        }
        await this.sleep(delay);
        if (generation !== this.generation) {
          return;
        }
        delay = Math.min(delay * 2, RECOVERY_LONGEST_RETRY_MS);
      }
    } finally {
      if (generation === this.generation) {
        this.recovering = false;
      }
    }
  }

  // The pending submission by its operation id, the conversation's timeline, then the turn: an
  // active one is followed again, a terminal one shown, else the timeline's last outcome stays.
  private async recoverOnce(generation: number, accountId: string, locator: SessionLocator): Promise<void> {
    let { turnId, conversationId } = locator;
    if (locator.operationId !== null && turnId === null) {
      const admitted = await this.findByOperation(locator.operationId);
      if (generation !== this.generation) {
        return;
      }
      this.operationId = locator.operationId;
      if (admitted !== null) {
        turnId = admitted.id;
        conversationId = admitted.conversationId;
        writeSessionLocator(this.deps.session, this.presentationId, accountId, { turnId, conversationId });
      }
    }
    let timelineTurn: AssistantTurn | null = null;
    let timelineCursor: string | null = null;
    if (conversationId !== null) {
      const timeline = await readTimeline(this.deps.client, conversationId);
      if (generation !== this.generation) {
        return;
      }
      const messages = messagesOfTimeline(timeline.items);
      this.update({ messages, conversationId });
      this.setPresent(messages.length > 0);
      timelineTurn = timeline.activeTurn === null ? null : this.learn(timeline.activeTurn);
      timelineCursor = timeline.activeTurnCursor;
    }
    let turn = timelineTurn;
    let cursor = timelineCursor;
    if (turnId !== null) {
      turn = await this.learn(await this.deps.client.getTurn({ turnId }));
      cursor = locator.turnId === turnId ? locator.cursor : turn.id === timelineTurn?.id ? timelineCursor : null;
      if (generation !== this.generation) {
        return;
      }
    }
    if (turn === null) {
      return;
    }
    this.operationId = turn.operationId;
    if (!ACTIVE_TURN_STATUSES.has(turn.status)) {
      const shownTurnId = turn.id;
      if (this.view.messages.some((message) => message.turnId === shownTurnId && message.author === 'assistant')) {
        // The timeline already shows how it ended: the kept conversation catches up with it.
        await this.saveCache();
        return;
      }
      await this.showEnded(turn, generation);
      return;
    }
    this.act({ type: 'turn', turn });
    if (!isTerminal(this.view.turn.phase)) {
      this.follow(turn.id, cursor ?? INITIAL_CURSOR);
    }
  }

  private setPresent(present: boolean): void {
    this.deps.invoke('set_ask_conversation_present', { present }).then(
      (mode) => this.panelModeAnswered(mode),
      (error: unknown) => console.warn('[ask] could not mark the conversation', error),
    );
  }

  private panelModeAnswered(mode: unknown): void {
    if (mode === 'bar' || mode === 'panel') {
      this.update({ panelMode: mode });
    }
  }

  // --- usage and region -------------------------------------------------------------------------

  async refreshUsage(): Promise<void> {
    const accountId = this.accountId;
    try {
      const { usage } = await this.deps.client.getUsage(undefined);
      if (accountId !== this.accountId) {
        return;
      }
      const wasExhausted = this.usage?.state === 'exhausted';
      this.usage = usage;
      // Told only while the user can see the panel say so.
      if (usage.state === 'exhausted' && !wasExhausted && this.shown && (this.deps.visible?.() ?? true)) {
        this.deps.track('usage_exhausted');
      }
      this.updateBlock();
    } catch (error) {
      console.warn('[ask] usage unavailable', error);
    }
  }

  private async refreshRegion(): Promise<void> {
    const accountId = this.accountId;
    try {
      const region = await this.deps.client.getAskRegionAvailability(undefined);
      if (accountId === this.accountId) {
        this.regionBlocked = !region.regionAllowed;
        this.updateBlock();
      }
    } catch (error) {
      console.warn('[ask] region availability unknown', error);
    }
  }

  private updateBlock(): void {
    let block: AskBlock | null = null;
    if (this.regionBlocked) {
      block = { kind: 'region' };
    } else if (this.dailyLimit !== undefined) {
      block = { kind: 'daily-limit', limit: this.dailyLimit };
    } else if (this.usage !== null && this.usage.state !== 'available') {
      block = { kind: 'usage', usage: this.usage };
    }
    this.update({ block });
  }

  // --- submitting -------------------------------------------------------------------------------

  // Why a message cannot be sent now, or an empty list.
  refusals(text: string): string[] {
    const reasons: string[] = [];
    if (this.view.block !== null) {
      reasons.push(this.view.block.kind);
    }
    const problem = submissionProblem(text);
    if (problem !== null) {
      reasons.push(problem);
    }
    const phase = this.view.turn.phase;
    if (phase !== 'idle' && !isTerminal(phase)) {
      reasons.push(`turn ${phase}`);
    }
    if (this.waitingForAdmission) {
      reasons.push('submission pending');
    }
    if (this.recovering) {
      reasons.push('recovering');
    }
    if (this.accountId === null) {
      reasons.push('signed out');
    }
    return reasons;
  }

  send(text: string, method: SendMethod): boolean {
    const reasons = this.refusals(text);
    const accountId = this.accountId;
    if (reasons.length > 0 || accountId === null) {
      console.info('[ask] send blocked', reasons.join(', '));
      return false;
    }
    void this.submit(accountId, text, method);
    return true;
  }

  private async submit(accountId: string, text: string, method: SendMethod) {
    const generation = this.generation;
    this.waitingForAdmission = true;
    this.update({ returnedText: null });
    try {
      await this.settleEarlierOperation(accountId, generation);
    } catch (error) {
      console.warn('[ask] the earlier message could not be settled', error);
      this.waitingForAdmission = false;
      this.update({ requestFailed: true });
      return;
    }
    const operationId = crypto.randomUUID();
    this.operationId = operationId;
    openTurnAnalyticsEntry(this.deps.local, accountId, operationId, this.deps.now());
    this.deps.track('ask_sent', { method, has_quote: false, operation_id: operationId });
    this.deps
      .invoke('mark_ask_message_sent')
      .then((mode) => this.panelModeAnswered(mode))
      .catch((error: unknown) => console.error('[ask] could not grow the panel', error));

    this.loop.abort();
    const conversationId = this.view.conversationId;
    const createdAt = new Date(this.deps.now()).toISOString();
    const messages = withFinishedTurn(this.view.messages, this.view.turn);
    this.update({
      messages: [...messages, { id: operationId, author: 'user', content: text, request: { operationId, conversationId, createdAt } }],
      requestFailed: false,
      turn: IDLE,
    });
    this.act({ type: 'submitting' });
    this.sentInPresentation += 1;
    writeSessionLocator(this.deps.session, this.presentationId, accountId, { operationId, conversationId, turnId: null, cursor: null });

    const zone = (this.deps.timeZone ?? systemTimeZone)();
    const sent = this.deps.client.submitTurn({
      operationId,
      conversationId,
      message: text,
      timeZone: zone,
      clientContext: { timeZone: zone, location: { status: 'not_requested' } },
    });
    let admit: (turn: AssistantTurn | null) => void = () => {};
    const submission = { operationId, admitted: new Promise<AssistantTurn | null>((resolve) => (admit = resolve)) };
    this.submission = submission;
    let turn: AssistantTurn | null = null;
    let late = false;
    try {
      turn = await withAskDeadline('Turn submission', sent);
    } catch (error) {
      if (generation === this.generation) {
        this.submissionFailed(accountId, operationId, text, error);
        // Shown as reconnecting meanwhile, with sending held until the turn is found or given up.
        late = error instanceof AskOperationDeadlineError;
        if (late) {
          turn = await lateAdmission(sent, () => this.findByOperation(operationId).catch(() => null));
        }
      }
    }
    admit(turn);
    if (this.submission === submission) {
      this.submission = null;
    }
    this.waitingForAdmission = false;
    if (turn === null) {
      if (late && generation === this.generation) {
        this.act({ type: 'admission-lost' });
      }
      return;
    }
    if (generation !== this.generation) {
      // The panel closed meanwhile: the locator it kept names the turn for the next opening.
      this.learn(turn);
      this.recordAdmission(accountId, operationId, turn);
      return;
    }
    if (late) {
      this.update({ requestFailed: false });
    }
    this.learn(turn);
    if (conversationId !== null && turn.conversationId !== conversationId) {
      console.warn('[assistant] agent turn landed in another conversation');
    }
    this.deps.markSurveyStep(accountId, 'ask');
    writeSessionLocator(this.deps.session, this.presentationId, accountId, {
      conversationId: turn.conversationId,
      turnId: turn.id,
      cursor: null,
    });
    void this.deps.cache.markLastTurn(accountId, turn.id, false);
    this.update({
      conversationId: turn.conversationId,
      messages: this.view.messages.map((message) =>
        message.id === operationId && message.request !== undefined
          ? { ...message, turnId: turn.id, request: { ...message.request, conversationId: turn.conversationId, turnId: turn.id } }
          : message,
      ),
    });
    if (this.view.messages.length > 0) {
      this.setPresent(true);
    }
    if (!ACTIVE_TURN_STATUSES.has(turn.status)) {
      // Admitted already ended (late, say): its stream would be ignored, so it is shown as ended.
      await this.showEnded(turn, generation);
      return;
    }
    this.act({ type: 'turn', turn });
    this.follow(turn.id, INITIAL_CURSOR);
  }

  // Writes a turn admitted after its presentation moved on into the locator still waiting for it.
  private recordAdmission(accountId: string, operationId: string, turn: AssistantTurn): void {
    const locator = readSessionLocator(this.deps.session);
    if (locator?.accountId === accountId && locator.operationId === operationId && locator.turnId === null) {
      writeSessionLocator(this.deps.session, locator.presentationId, accountId, {
        conversationId: turn.conversationId,
        turnId: turn.id,
      });
    }
  }

  // An operation the locator names without a turn (sent before a reload, or never answered) may
  // have been admitted without us hearing: stop it and let its commit end before sending anew.
  private async settleEarlierOperation(accountId: string, generation: number): Promise<void> {
    const locator = locatorFor(this.deps.session, this.presentationId, accountId);
    if (locator?.operationId == null || locator.turnId !== null) {
      return;
    }
    const earlier = await this.findByOperation(locator.operationId);
    if (earlier === null || !ACTIVE_TURN_STATUSES.has(earlier.status) || generation !== this.generation) {
      return;
    }
    const answer = await withAskDeadline('Stop', this.deps.client.stopTurn({ turnId: earlier.id }));
    this.learn(answer.turn);
    if (answer.result === 'commit_in_progress' && !(await waitForCommit(this.deps.client, earlier.conversationId, this.sleep, LOOKUP_SPACING_MS))) {
      throw new AskOperationDeadlineError('Commit');
    }
  }

  private submissionFailed(accountId: string, operationId: string, text: string, error: unknown): void {
    const apiError = error instanceof AssistantApiError ? error : null;
    const code = apiError?.code ?? null;
    if (code === 'ASK_REGION_UNAVAILABLE') {
      this.regionBlocked = true;
      this.updateBlock();
      this.act({ type: 'submission-failed', deadlinePassed: false });
      this.update({
        turn: IDLE,
        returnedText: text,
        messages: this.view.messages.filter((message) => message.id !== operationId),
      });
      return;
    }
    if (code === 'ASK_DAILY_LIMIT_EXCEEDED' || code === 'AGENT_WEEKLY_LIMIT_EXCEEDED' || code === 'AGENT_METERING_UNAVAILABLE') {
      writeSessionLocator(this.deps.session, this.presentationId, accountId, { operationId: null, turnId: null, cursor: null });
      if (code === 'ASK_DAILY_LIMIT_EXCEEDED') {
        this.dailyLimit = apiError?.dailyLimit ?? null;
      } else if (apiError?.usage != null) {
        this.usage = apiError.usage;
      }
      this.updateBlock();
      this.act({ type: 'submission-failed', deadlinePassed: false });
      return;
    }
    console.error('[ask] the message was not accepted', error);
    this.act({ type: 'submission-failed', deadlinePassed: error instanceof AskOperationDeadlineError });
    this.update({ requestFailed: true });
  }

  // --- following a turn -------------------------------------------------------------------------

  private follow(turnId: string, cursor: string): void {
    const accountId = this.accountId;
    const generation = this.generation;
    const current = () => generation === this.generation && this.view.turn.turnId === turnId;
    void this.loop.start<AssistantTurn, ConversationEvent>({
      turnId,
      cursor,
      client: this.deps.client,
      isCurrent: current,
      steps: {
        display: (event) => {
          this.act({ type: 'event', event });
          if (isTerminal(this.view.turn.phase)) {
            void this.deps.client.getTurn({ turnId }).then((turn) => this.learn(turn)).catch(() => {});
          }
        },
        saveCursor: (next) => {
          if (accountId !== null) {
            writeSessionLocator(this.deps.session, this.presentationId, accountId, { cursor: next });
          }
        },
        reconnecting: () => this.act({ type: 'interrupted' }),
        dropPreview: () => {},
        ended: (turn, finalEvent) => {
          this.learn(turn);
          this.act({ type: 'ended', turn, finalEvent: finalEvent as FinalEvent | null });
        },
      },
    });
  }

  private learn(turn: AssistantTurn): AssistantTurn {
    if (this.accountId !== null) {
      this.deps.reportTurn(this.accountId, turn);
    }
    return turn;
  }

  private startProgress(): void {
    const poll = async () => {
      const { turnId, phase } = this.view.turn;
      const presentation = this.presentationId;
      if (turnId === null || isTerminal(phase)) {
        this.stopProgress();
        return;
      }
      try {
        const steps = await this.deps.client.getTurnProgress({ turnId });
        const newest = steps.at(-1)?.at ?? '';
        // Only a newer answer for the same turn and presentation counts.
        if (this.view.turn.turnId === turnId && this.presentationId === presentation && newest > this.lastProgressAt) {
          this.lastProgressAt = newest;
          this.act({ type: 'progress', steps });
        }
      } catch {
        // The next poll tries again.
      }
    };
    this.lastProgressAt = '';
    this.progressTimer = setInterval(() => void poll(), PROGRESS_POLL_MS);
    void poll();
  }

  private stopProgress(): void {
    if (this.progressTimer !== null) {
      clearInterval(this.progressTimer);
      this.progressTimer = null;
    }
  }

  private async findByOperation(operationId: string): Promise<AssistantTurn | null> {
    for (let lookup = 0; lookup < OPERATION_LOOKUPS; lookup += 1) {
      const turn = await this.deps.client.getTurnByOperation({ operationId });
      if (turn !== null) {
        return this.learn(turn);
      }
      await this.sleep(LOOKUP_SPACING_MS);
    }
    return null;
  }

  // --- stopping ---------------------------------------------------------------------------------

  async stop(): Promise<void> {
    const operationId = this.operationId;
    const before = this.view.turn.phase;
    if (operationId === null || this.stoppingOperation === operationId || before === 'idle' || isTerminal(before)) {
      return;
    }
    this.stoppingOperation = operationId;
    this.deps.track('superpower_ask_stop');
    this.act({ type: 'stop-requested' });
    const generation = this.generation;
    try {
      const found = await this.turnToStop(operationId);
      if (generation !== this.generation) {
        return;
      }
      if (found === null) {
        // No conversation known: nothing was admitted to stop.
        this.stoppingOperation = null;
        this.act({ type: 'stop-failed', phase: before });
        this.afterStopWithoutTurn();
        return;
      }
      if (typeof found !== 'string') {
        await this.showEnded(found, generation);
        return;
      }
      const turnId = found;
      const answer = await withAskDeadline('Stop', this.deps.client.stopTurn({ turnId }));
      if (generation !== this.generation) {
        return;
      }
      this.learn(answer.turn);
      if (answer.result === 'already_terminal' && answer.turn.status === 'completed') {
        // Too late to stop: the answer is there, and it is what the user sees.
        await this.showEnded(answer.turn, generation);
        return;
      }
      this.act({ type: 'stop-answered', result: answer.result, turn: answer.turn });
    } catch (error) {
      console.error('[ask] stop failed', error);
      this.stoppingOperation = null;
      if (generation === this.generation) {
        this.act({ type: 'stop-failed', phase: before });
        this.update({ requestFailed: true });
        this.afterStopWithoutTurn();
      }
    }
  }

  // A turn that ended before it could be stopped or followed: a completed one with its answer.
  // Without its window the turn still ends, only without the text.
  private async showEnded(turn: AssistantTurn, generation: number): Promise<void> {
    const finalEvent = turn.status === 'completed' ? await finalAnswerOf(this.deps.client, turn.id).catch(() => null) : null;
    if (generation === this.generation) {
      this.act({ type: 'ended', turn, finalEvent });
    }
  }

  // A stop that found nothing to stop, for a message whose submission has given up meanwhile:
  // that message was never admitted, and sending may start over.
  private afterStopWithoutTurn(): void {
    if (this.submission === null && !this.waitingForAdmission) {
      this.act({ type: 'admission-lost' });
    }
  }

  // The id of the turn a stop applies to: the one shown, the one the waiting submission admits,
  // the locator's (when still active; a terminal one is the answer itself), the one admitted for
  // the operation, else the conversation's active turn. Null when no conversation is known.
  private async turnToStop(operationId: string): Promise<string | AssistantTurn | null> {
    if (this.view.turn.turnId !== null) {
      return this.view.turn.turnId;
    }
    const submission = this.submission;
    if (submission !== null && submission.operationId === operationId) {
      const admitted = await submission.admitted;
      if (admitted !== null) {
        return ACTIVE_TURN_STATUSES.has(admitted.status) ? admitted.id : admitted;
      }
    }
    const accountId = this.accountId;
    const locator = accountId === null ? null : locatorFor(this.deps.session, this.presentationId, accountId);
    if (locator?.turnId != null) {
      const turn = this.learn(await withAskDeadline('Turn lookup', this.deps.client.getTurn({ turnId: locator.turnId })));
      return ACTIVE_TURN_STATUSES.has(turn.status) ? turn.id : turn;
    }
    for (const pending of new Set([operationId, locator?.operationId ?? operationId])) {
      const admitted = await this.findByOperation(pending);
      if (admitted !== null) {
        return admitted.id;
      }
    }
    const conversationId = this.view.conversationId ?? locator?.conversationId ?? null;
    if (conversationId === null) {
      return null;
    }
    const page = await withAskDeadline('Timeline lookup', this.deps.client.getTimeline({ conversationId }));
    if (page.activeTurn === null) {
      throw new AskOperationDeadlineError('Turn admission reconciliation');
    }
    return this.learn(page.activeTurn).id;
  }

  // --- confirmations ----------------------------------------------------------------------------

  async decideSearch(decision: 'approve' | 'decline'): Promise<void> {
    const { turnId, confirmation, phase } = this.view.turn;
    if (turnId === null || confirmation?.kind !== 'search' || phase === 'stopping') {
      return;
    }
    this.act({ type: 'confirmation-answered' });
    try {
      const turn = await withAskDeadline('Search confirmation', this.deps.client.decideSearchConfirmation({ turnId, decision }));
      this.act({ type: 'turn', turn: this.learn(turn) });
      this.resumeFromCursor(turnId);
    } catch (error) {
      console.error('[ask] search confirmation failed', error);
      this.update({ requestFailed: true });
    }
  }

  async answerLocation(approved: boolean): Promise<void> {
    const { turnId, confirmation } = this.view.turn;
    if (turnId === null || confirmation?.kind !== 'location') {
      return;
    }
    this.act({ type: 'confirmation-answered' });
    this.deps.track('ask_permission_result', { action: approved ? 'allow' : 'reject', permission: 'location' });
    try {
      const location = await this.locations.answer(turnId, approved, () => this.deps.invoke('get_assistant_location'));
      await withAskDeadline('Location answer', this.deps.client.respondToLocationRequest({ turnId, location }));
      this.resumeFromCursor(turnId);
    } catch (error) {
      console.error('[ask] location answer failed', error);
      this.update({ requestFailed: true });
    }
  }

  private resumeFromCursor(turnId: string): void {
    const accountId = this.accountId;
    const locator = accountId === null ? null : locatorFor(this.deps.session, this.presentationId, accountId);
    this.follow(turnId, locator?.turnId === turnId && locator.cursor !== null ? locator.cursor : INITIAL_CURSOR);
  }

  // --- ratings ----------------------------------------------------------------------------------

  async rate(turnId: string, rating: TurnRating, feedback?: { reasons: readonly string[]; comment: string }): Promise<boolean> {
    const accountId = this.accountId;
    if (accountId === null) {
      return false;
    }
    try {
      if (rating === 'up') {
        await this.deps.client.addTurnLike({ turnId });
      } else {
        const reason = feedback?.reasons[0];
        if (reason === undefined) {
          return false;
        }
        const comment = feedback?.comment.trim() ?? '';
        await this.deps.client.addTurnFeedback({ turnId, type: reason.slice(0, 30), content: comment === '' ? null : comment });
      }
    } catch (error) {
      console.error('[ask] rating failed', error);
      this.update({ requestFailed: true });
      return false;
    }
    storeTurnRating(this.deps.local, accountId, turnId, rating);
    this.update({ ratings: readTurnRatings(this.deps.local, accountId) });
    this.deps.track('ask_feedback_submit', {
      message_id: turnId,
      feedback_type: rating === 'up' ? 'positive' : 'negative',
      reasons: rating === 'up' ? [] : (feedback?.reasons.slice(0, 1) ?? []),
      has_comment: (feedback?.comment.trim() ?? '') !== '',
    });
    return true;
  }

  // --- action proposals -------------------------------------------------------------------------

  async decideAction(operationId: string, decision: 'confirm' | 'cancel', kind: string | null): Promise<string | null> {
    try {
      const operation = await this.deps.client.decideAction({ operationId, decision: { decision } });
      if (decision === 'confirm' && kind === 'reminder.create' && operation.status === 'applied' && this.accountId !== null) {
        this.deps.markSurveyStep(this.accountId, 'reminder');
      }
      if (decision === 'confirm' && kind?.startsWith('reminder.') === true && operation.status === 'applied') {
        // The reminder may fall due within minutes: main syncs now, not at its next round.
        this.deps.requestReminderSync().catch((error: unknown) => {
          console.warn('[ask] could not ask main to sync reminders', error);
        });
      }
      return operation.status;
    } catch (error) {
      console.error('[ask] the proposal was not decided', error);
      this.update({ requestFailed: true });
      return null;
    }
  }

  // --- closing ----------------------------------------------------------------------------------

  // The panel closed: keep the conversation and clear the view. An exchange still open (a
  // message waiting for its turn, an answer on its way) is kept with it: the locator stays for
  // the presentation that resumes this one, and the cache says its last turn is not final, so
  // the next opening follows that turn to its answer.
  async closed(): Promise<void> {
    this.deps.track('ask_end', { message_count: this.sentInPresentation });
    this.sentInPresentation = 0;
    this.shown = false;
    const phase = this.view.turn.phase;
    const open = this.waitingForAdmission || (phase !== 'idle' && !isTerminal(phase));
    const kept = this.cacheRecord();
    if (!open) {
      removeSessionLocators(this.deps.session);
    }
    // Cleared before the cache is written: a presentation begun meanwhile is not cleared again.
    this.reset();
    await this.writeCache(kept);
  }

  // Keeps the conversation in the cache while no turn is open: on an account change, or the page
  // going away without a close handshake (its locator keeps an open turn for the reload).
  async persist(): Promise<void> {
    if (this.view.turn.phase === 'idle' || isTerminal(this.view.turn.phase)) {
      await this.saveCache();
    }
  }

  private async saveCache(): Promise<void> {
    await this.writeCache(this.cacheRecord());
  }

  private cacheRecord(): KeptConversation | null {
    const { conversationId, messages, turn } = this.view;
    return keptConversation(this.accountId, conversationId, messages, turn, this.deps.now());
  }

  private async writeCache(record: KeptConversation | null): Promise<void> {
    if (record !== null) {
      await this.deps.cache.save(record.conversation, record.messages);
    }
  }

  dismissError(): void {
    this.update({ requestFailed: false });
  }

  dispose(): void {
    this.generation += 1;
    this.loop.abort();
    this.stopProgress();
  }
}
