// The state every part of the conversation shares: the view and its listeners, the turn being
// followed (stream, progress polls), the presentation's locator and the cache of what was shown.
import type { AssistantTurn, ConversationEvent } from '../api';
import { AskTurnLoop, INITIAL_CURSOR } from '../stream';
import { type ConversationDeps, type ConversationView, EMPTY_VIEW } from './conversationView';
import { keptConversation, type KeptConversation } from './keptConversation';
import { locatorFor, type SessionLocator, writeSessionLocator } from './sessionLocator';
import { finalAnswerOf } from './timelineReader';
import { type FinalEvent, IDLE, isTerminal, type TurnAction, turnReducer, type TurnState } from './turnState';

export const PROGRESS_POLL_MS = 2_000;
export const OPERATION_LOOKUPS = 40;
export const LOOKUP_SPACING_MS = 250;

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class ConversationCore {
  view: ConversationView = EMPTY_VIEW;
  readonly sleep: (ms: number) => Promise<void>;
  accountId: string | null = null;
  presentationId = 0;
  // Bumped by every fresh start: work begun before it no longer touches the view.
  generation = 0;
  operationId: string | null = null;
  waitingForAdmission = false;
  recovering = false;
  stoppingOperation: string | null = null;
  sentInPresentation = 0;
  // A presentation is shown, from its start to the close the native side confirmed.
  shown = false;
  // The submission waiting for its answer: a stop pressed meanwhile takes the turn it admits.
  submission: { operationId: string; admitted: Promise<AssistantTurn | null> } | null = null;
  // Called when a turn ends for a metering reason, so the usage shown is read again.
  onMeteringFailure: () => void = () => {};
  private readonly listeners = new Set<() => void>();
  private readonly loop = new AskTurnLoop();
  private progressTimer: ReturnType<typeof setInterval> | null = null;
  private lastProgressAt = '';

  constructor(readonly deps: ConversationDeps) {
    this.sleep = deps.sleep ?? defaultSleep;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  update(change: Partial<ConversationView>): void {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) {
      listener();
    }
  }

  act(action: TurnAction): void {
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
        this.onMeteringFailure();
      }
    }
  }

  // Ends the turn being followed and clears the view for a fresh start.
  reset(): void {
    this.generation += 1;
    this.loop.abort();
    this.stopProgress();
    this.operationId = null;
    this.waitingForAdmission = false;
    this.recovering = false;
    this.stoppingOperation = null;
    this.update({ messages: [], turn: IDLE, conversationId: null, requestFailed: false, returnedText: null });
  }

  dispose(): void {
    this.generation += 1;
    this.loop.abort();
    this.stopProgress();
  }

  abortStream(): void {
    this.loop.abort();
  }

  // --- the presentation's locator -----------------------------------------------------------------

  locator(accountId: string | null = this.accountId): SessionLocator | null {
    return accountId === null ? null : locatorFor(this.deps.session, this.presentationId, accountId);
  }

  writeLocator(accountId: string, change: Partial<SessionLocator>): void {
    writeSessionLocator(this.deps.session, this.presentationId, accountId, change);
  }

  setPresent(present: boolean): void {
    this.deps.invoke('set_ask_conversation_present', { present }).then(
      (mode) => this.panelModeAnswered(mode),
      (error: unknown) => console.warn('[ask] could not mark the conversation', error),
    );
  }

  panelModeAnswered(mode: unknown): void {
    if (mode === 'bar' || mode === 'panel') {
      this.update({ panelMode: mode });
    }
  }

  // --- following a turn -------------------------------------------------------------------------

  follow(turnId: string, cursor: string): void {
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
            this.writeLocator(accountId, { cursor: next });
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

  // Follows the turn again from the cursor the locator saved for it, else from the start.
  resumeFromCursor(turnId: string): void {
    const locator = this.locator();
    this.follow(turnId, locator?.turnId === turnId && locator.cursor !== null ? locator.cursor : INITIAL_CURSOR);
  }

  learn(turn: AssistantTurn): AssistantTurn {
    if (this.accountId !== null) {
      this.deps.reportTurn(this.accountId, turn);
    }
    return turn;
  }

  async findByOperation(operationId: string): Promise<AssistantTurn | null> {
    for (let lookup = 0; lookup < OPERATION_LOOKUPS; lookup += 1) {
      const turn = await this.deps.client.getTurnByOperation({ operationId });
      if (turn !== null) {
        return this.learn(turn);
      }
      await this.sleep(LOOKUP_SPACING_MS);
    }
    return null;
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

  // --- the cache --------------------------------------------------------------------------------

  // Keeps the conversation in the cache while no turn is open: on an account change, or the page
  // going away without a close handshake (its locator keeps an open turn for the reload).
  async persist(): Promise<void> {
    if (this.view.turn.phase === 'idle' || isTerminal(this.view.turn.phase)) {
      await this.saveCache();
    }
  }

  async saveCache(): Promise<void> {
    await this.writeCache(this.cacheRecord());
  }

  cacheRecord(): KeptConversation | null {
    const { conversationId, messages, turn } = this.view;
    return keptConversation(this.accountId, conversationId, messages, turn, this.deps.now());
  }

  async writeCache(record: KeptConversation | null): Promise<void> {
    if (record !== null) {
      await this.deps.cache.save(record.conversation, record.messages);
    }
  }

  // A turn that ended before it could be stopped or followed: a completed one with its answer.
  // Without its window the turn still ends, only without the text.
  async showEnded(turn: AssistantTurn, generation: number): Promise<void> {
    const finalEvent = turn.status === 'completed' ? await finalAnswerOf(this.deps.client, turn.id).catch(() => null) : null;
    if (generation === this.generation) {
      this.act({ type: 'ended', turn, finalEvent });
    }
  }
}
