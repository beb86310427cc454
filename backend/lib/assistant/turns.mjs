import { randomUUID } from 'node:crypto';
import { afterLocation, afterSearch, scriptFor } from './scripts.mjs';
import { toolSnapshotOf } from './previews.mjs';

/**
 * @typedef {import('./scripts.mjs').Step} Step
 * @typedef {import('./previews.mjs').AbstractPreview} AbstractPreview
 * @typedef {{turnId: string, attempt: number, sequence: number, timestamp: string, type: string, payload: Record<string, unknown>, preview?: AbstractPreview}} TurnEvent
 * @typedef {{eventId: string, conversationId: string, turnId: string, author: 'user' | 'assistant', kind: string, content: string, createdAt: string}} ConversationEvent
 * @typedef {object} Turn
 * @property {string} id
 * @property {string} conversationId
 * @property {string} operationId
 * @property {string} status
 * @property {number} attempt
 * @property {string | null} safeErrorCode
 * @property {string} createdAt
 * @property {string | null} completedAt
 * @property {string} uid
 * @property {string} message
 * @property {TurnEvent[]} events
 * @property {Step[]} steps what is left of the script
 * @property {number} paceMs
 * @property {'search' | 'location' | null} waiting
 * @property {boolean} held
 * @property {number} releases steps released while held
 * @property {AbstractPreview | null} preview
 * @property {string} written the answer text so far
 * @property {{name: string, state: string, at: string}[]} progress
 * @property {NodeJS.Timeout | null} timer
 * @property {NodeJS.Timeout | null} heartbeat
 * @typedef {{id: string, uid: string, turnId: string, status: 'pending' | 'applied' | 'rejected' | 'superseded', action: Record<string, unknown>, resultEventId: string | null, replacementOperationId: string | null}} ActionOperation
 */

export const TERMINAL_EVENTS = Object.freeze(['turn.final', 'turn.direct_result', 'turn.failed', 'turn.stopped']);
const TERMINAL_STATUSES = ['completed', 'failed', 'cancelled'];
export const HEARTBEAT_MS = 15_000;
const CONFIRMATION_LIFETIME_MS = 10 * 60_000;
/** How close to its end a stopped turn answers "commit_in_progress" instead of stopping. */
const COMMIT_WINDOW_STEPS = 3;

/** The public form of a turn (exactly the keys the client checks). @param {Turn} turn */
export function publicTurn(turn) {
  const { id, conversationId, operationId, status, attempt, safeErrorCode, createdAt, completedAt } = turn;
  return { id, conversationId, operationId, status, attempt, safeErrorCode, createdAt, completedAt };
}

/** @param {Turn} turn */
export const isTerminalTurn = (turn) => TERMINAL_STATUSES.includes(turn.status);

/**
 * One account's conversations and turns, and the runner that plays each turn's script.
 * Listeners hear every new turn event (the turn stream sends them on).
 */
export class AssistantTurns {
  /**
   * @param {{now: () => number, paceMs: number, storeFile: (uid: string, content: import('./scripts.mjs').FileContent) => string,
   *   applyAction?: (uid: string, action: Record<string, unknown>, turnId: string) => void}} options
   *   `storeFile` keeps a file of the account and answers its download path; `applyAction`
   *   carries out a confirmed proposal (a reminder is made in the account's reminders)
   */
  constructor({ now, paceMs, storeFile, applyAction = () => {} }) {
    this.now = now;
    this.paceMs = paceMs;
    this.storeFile = storeFile;
    this.applyAction = applyAction;
    /** @type {Map<string, ActionOperation>} */
    this.actions = new Map();
    /** @type {Map<string, Turn>} */
    this.turns = new Map();
    /** @type {Map<string, ConversationEvent[]>} conversation id → events, oldest first */
    this.conversations = new Map();
    /** @type {Map<string, string>} account → its conversation id */
    this.conversationOf = new Map();
    /** @type {Set<(turn: Turn, event: TurnEvent) => void>} */
    this.listeners = new Set();
    /** New turns wait for the control API's release of each step. */
    this.holdNewTurns = false;
  }

  iso(at = this.now()) {
    return new Date(at).toISOString();
  }

  /** @param {string} uid */
  conversationFor(uid) {
    let id = this.conversationOf.get(uid);
    if (id === undefined) {
      id = randomUUID();
      this.conversationOf.set(uid, id);
      this.conversations.set(id, []);
    }
    return id;
  }

  /** @param {string} uid @param {string} id */
  turnOf(uid, id) {
    const turn = this.turns.get(id);
    return turn?.uid === uid ? turn : undefined;
  }

  /** @param {string} uid @param {string} operationId */
  turnByOperation(uid, operationId) {
    return [...this.turns.values()].find((turn) => turn.uid === uid && turn.operationId === operationId);
  }

  /** The account's turn that has not ended, if any. @param {string} uid */
  activeTurn(uid) {
    return [...this.turns.values()].find((turn) => turn.uid === uid && !isTerminalTurn(turn));
  }

  /**
   * Admits a message as a turn; a repeated operation id answers the turn it made.
   * @param {string} uid @param {{operationId: string, message: string}} request
   * @returns {{turn: Turn} | {refusal: {status: number, error: string}}}
   */
  submit(uid, { operationId, message }) {
    const known = this.turnByOperation(uid, operationId);
    if (known !== undefined) return { turn: known };
    const script = scriptFor(message);
    if (script.admission !== undefined) return { refusal: script.admission };
    const paths = (script.files ?? []).map((content) => this.storeFile(uid, content));
    const linked = (/** @type {string} */ text) => text.replace(/\{file:(\d+)\}/g, (_, index) => paths[Number(index)] ?? '');
    const steps = script.steps.map((step) => (step.kind === 'final' || step.kind === 'delta' ? { ...step, ...(step.kind === 'final' ? { content: linked(step.content) } : { text: linked(step.text) }) } : step));
    /** @type {Turn} */
    const turn = {
      id: randomUUID(),
      conversationId: this.conversationFor(uid),
      operationId,
      status: 'queued',
      attempt: 1,
      safeErrorCode: null,
      createdAt: this.iso(),
      completedAt: null,
      uid,
      message,
      events: [],
      steps,
      paceMs: script.paceMs ?? this.paceMs,
      waiting: null,
      held: this.holdNewTurns,
      releases: 0,
      preview: null,
      written: '',
      progress: [],
      timer: null,
      heartbeat: null,
    };
    this.turns.set(turn.id, turn);
    this.emit(turn, 'turn.queued', {});
    this.schedule(turn);
    return { turn };
  }

  /** @param {Turn} turn @param {string} type @param {Record<string, unknown>} payload @param {AbstractPreview} [preview] */
  emit(turn, type, payload, preview) {
    const last = turn.events.at(-1);
    /** @type {TurnEvent} */
    const event = {
      turnId: turn.id,
      attempt: turn.attempt,
      sequence: last === undefined ? 0 : last.sequence + 1,
      timestamp: this.iso(),
      type,
      payload,
      ...(preview !== undefined && { preview }),
    };
    turn.events.push(event);
    this.watchSilence(turn);
    for (const listener of this.listeners) listener(turn, event);
    return event;
  }

  /** While a turn is open and silent, a heartbeat keeps its stream alive. @param {Turn} turn */
  watchSilence(turn) {
    if (turn.heartbeat !== null) clearTimeout(turn.heartbeat);
    turn.heartbeat = isTerminalTurn(turn)
      ? null
      : setTimeout(() => {
          turn.heartbeat = null;
          if (!isTerminalTurn(turn)) this.emit(turn, 'heartbeat', {});
        }, HEARTBEAT_MS);
  }

  /** @param {Turn} turn */
  schedule(turn) {
    if (turn.timer !== null || turn.waiting !== null || isTerminalTurn(turn)) return;
    if (turn.held) {
      if (turn.releases === 0) return;
      turn.releases -= 1;
      turn.timer = setTimeout(() => this.step(turn), 0);
      return;
    }
    turn.timer = setTimeout(() => this.step(turn), turn.paceMs);
  }

  /** Lets a held turn take `count` more steps. @param {Turn} turn @param {number} count */
  release(turn, count) {
    turn.releases += count;
    this.schedule(turn);
  }

  /** Plays the next step of a turn's script. @param {Turn} turn */
  step(turn) {
    turn.timer = null;
    if (isTerminalTurn(turn)) return;
    switch (turn.status) {
      case 'queued':
        turn.status = 'appending_user';
        this.appendConversation(turn, 'user', turn.message, 'ordinary');
        this.emit(turn, 'turn.accepted', {});
        break;
      case 'appending_user':
        turn.status = 'responding';
        this.addProgress(turn, 'responding');
        this.emit(turn, 'turn.attempt_started', {});
        break;
      default:
        this.play(turn, /** @type {Step} */ (turn.steps.shift()));
    }
    this.schedule(turn);
  }

  /** @param {Turn} turn @param {Step | undefined} step */
  play(turn, step) {
    if (step === undefined) {
      this.finish(turn, 'completed', null);
      return;
    }
    const expiresAt = this.iso(this.now() + CONFIRMATION_LIFETIME_MS);
    switch (step.kind) {
      case 'event':
        this.emit(turn, step.event.type, step.event.payload ?? {});
        if (step.event.type === 'turn.searching') this.addProgress(turn, 'searching');
        return;
      case 'preview': {
        const generation = turn.preview?.generation ?? randomUUID();
        const runId = turn.preview?.runId ?? randomUUID();
        turn.preview = { runId, generation, sequence: (turn.preview?.sequence ?? 0) + 1, segments: step.segments, tools: step.tools };
        this.emit(turn, 'turn.preview', {}, turn.preview);
        return;
      }
      case 'delta':
        turn.written += step.text;
        this.emit(turn, 'turn.delta', { text: step.text });
        return;
      case 'final':
      case 'direct': {
        turn.status = 'committing';
        const event = this.appendConversation(turn, 'assistant', step.content, step.kind === 'direct' ? 'gemini_grounded' : 'ordinary');
        this.finish(turn, 'completed', null);
        this.emit(turn, step.kind === 'direct' ? 'turn.direct_result' : 'turn.final',
          step.kind === 'direct' ? { event } : { event, toolSnapshot: toolSnapshotOf(turn.preview) });
        return;
      }
      case 'proposal': {
        turn.status = 'committing';
        const operation = this.propose(turn, step.action);
        const event = this.appendConversation(turn, 'assistant', step.content, 'action_proposal', { operationId: operation.id, action: step.action });
        this.finish(turn, 'completed', null);
        this.emit(turn, 'turn.final', { event, toolSnapshot: null });
        return;
      }
      case 'fail':
        this.finish(turn, 'failed', step.code);
        this.emit(turn, 'turn.failed', { code: step.code, toolSnapshot: toolSnapshotOf(turn.preview) });
        return;
      case 'await-search':
        turn.waiting = 'search';
        this.emit(turn, 'turn.search_confirmation_required', {
          provider: 'gemini',
          message: 'Search the web to answer this message?',
          expiresAt,
        });
        return;
      case 'await-location':
        turn.waiting = 'location';
        this.emit(turn, 'turn.location_required', { expiresAt });
        return;
      default:
    }
  }

  /** @param {Turn} turn @param {'completed' | 'failed' | 'cancelled'} status @param {string | null} code */
  finish(turn, status, code) {
    turn.status = status;
    turn.safeErrorCode = code;
    turn.completedAt = this.iso();
    turn.steps = [];
    if (turn.timer !== null) clearTimeout(turn.timer);
    turn.timer = null;
    this.addProgress(turn, status);
  }

  /** @param {Turn} turn @param {string} name */
  addProgress(turn, name) {
    turn.progress.push({ name, state: 'done', at: this.iso() });
  }

  /**
   * @param {Turn} turn @param {'user' | 'assistant'} author @param {string} content @param {string} kind
   * @param {Record<string, unknown>} [extra] the kind's own fields
   */
  appendConversation(turn, author, content, kind, extra = {}) {
    /** @type {ConversationEvent} */
    const event = { eventId: randomUUID(), conversationId: turn.conversationId, turnId: turn.id, author, kind, content, createdAt: this.iso(), ...extra };
    /** @type {ConversationEvent[]} */ (this.conversations.get(turn.conversationId)).push(event);
    return event;
  }

  /**
   * Stops a turn: "already_terminal" once it ended, "commit_in_progress" when its answer is
   * almost written (it then finishes), else "stopped".
   * @param {Turn} turn
   */
  stop(turn) {
    if (isTerminalTurn(turn)) return 'already_terminal';
    if (turn.status === 'committing' || (turn.status === 'responding' && turn.waiting === null && turn.steps.length > 0 && turn.steps.length <= COMMIT_WINDOW_STEPS)) {
      return 'commit_in_progress';
    }
    this.finish(turn, 'cancelled', 'turn_cancelled');
    this.emit(turn, 'turn.stopped', { toolSnapshot: toolSnapshotOf(turn.preview) });
    return 'stopped';
  }

  /** @param {Turn} turn @param {'approve' | 'decline'} decision */
  decideSearch(turn, decision) {
    turn.waiting = null;
    turn.steps = afterSearch(turn.message, decision);
    this.schedule(turn);
  }

  /** @param {Turn} turn @param {unknown} location */
  answerLocation(turn, location) {
    turn.waiting = null;
    turn.steps = afterLocation(location);
    this.schedule(turn);
  }

  /** The last assistant event of a turn, with the turn's other conversation events. @param {Turn} turn */
  conversationEventsOf(turn) {
    return (this.conversations.get(turn.conversationId) ?? []).filter((event) => event.turnId === turn.id);
  }

  /** @param {Turn} turn @param {Record<string, unknown>} action */
  propose(turn, action) {
    /** @type {ActionOperation} */
    const operation = { id: randomUUID(), uid: turn.uid, turnId: turn.id, status: 'pending', action, resultEventId: null, replacementOperationId: null };
    this.actions.set(operation.id, operation);
    return operation;
  }

  /** @param {string} uid @param {string} id */
  actionOf(uid, id) {
    const operation = this.actions.get(id);
    return operation?.uid === uid ? operation : undefined;
  }

  /**
   * Confirm applies a pending proposal, cancel rejects it, edit replaces it with a new one; a
   * decided proposal keeps its first outcome.
   * @param {ActionOperation} operation @param {'confirm' | 'cancel' | 'edit'} decision @param {Record<string, unknown>} [action]
   */
  decide(operation, decision, action) {
    if (operation.status !== 'pending') return operation;
    const turn = /** @type {Turn} */ (this.turns.get(operation.turnId));
    if (decision === 'confirm') {
      const title = typeof operation.action.title === 'string' ? operation.action.title : 'reminder';
      this.applyAction(operation.uid, operation.action, turn.id);
      operation.status = 'applied';
      operation.resultEventId = this.appendConversation(turn, 'assistant', `Reminder set: "${title}".`, 'action_result', { operationId: operation.id }).eventId;
    } else if (decision === 'cancel') {
      operation.status = 'rejected';
    } else {
      operation.status = 'superseded';
      operation.replacementOperationId = this.propose(turn, action ?? operation.action).id;
    }
    return operation;
  }

  reset() {
    this.actions.clear();
    for (const turn of this.turns.values()) {
      if (turn.timer !== null) clearTimeout(turn.timer);
      if (turn.heartbeat !== null) clearTimeout(turn.heartbeat);
    }
    this.turns.clear();
    this.conversations.clear();
    this.conversationOf.clear();
    this.holdNewTurns = false;
  }
}
