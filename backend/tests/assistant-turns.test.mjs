import { describe, test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { AssistantTurns, HEARTBEAT_MS } from '../lib/assistant/turns.mjs';
import {
  deltasOf,
  LARGE_REPORT_BYTES,
  largeReportHtml,
  reminderRequest,
  scriptFor,
  SCRIPT_HELP,
} from '../lib/assistant/scripts.mjs';

const PACE_MS = 60;

/** Moves the mock clock on in small steps, so that timers set by timers run too. @param {number} ms */
function advance(ms) {
  for (let left = ms; left > 0; left -= 10) mock.timers.tick(Math.min(10, left));
}

/** A turn model on mock timers; `played` runs a turn's script to its end. */
function model() {
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 });
  const turns = new AssistantTurns({ now: Date.now, paceMs: PACE_MS, storeFile: (_, content) => `/files/${content.displayName}` });
  /** @type {{turnId: string, type: string, sequence: number, payload: any}[]} */
  const heard = [];
  turns.listeners.add((_, event) => heard.push(event));
  const submit = (/** @type {string} */ message, uid = 'turnUser01') => {
    const admitted = turns.submit(uid, { operationId: randomUUID(), message });
    assert.ok('turn' in admitted);
    return admitted.turn;
  };
  return { turns, heard, submit };
}

describe('the stand-in assistant\'s turns', () => {
  test('the same message gives the same events; deltas keep every character', (t) => {
    t.after(() => mock.timers.reset());
    const { submit, heard } = model();
    const contents = [];
    for (let round = 0; round < 2; round += 1) {
      const turn = submit('What is **markdown**?  Tell me.');
      advance(PACE_MS * 200);
      const events = heard.filter((event) => event.turnId === turn.id);
      contents.push(events.map((event) => [event.type, event.sequence, event.type === 'turn.final' ? event.payload.event.content : event.payload.text ?? null]));
      assert.equal(turn.status, 'completed');
    }
    assert.deepEqual(contents[0], contents[1]);
    assert.equal(deltasOf('one  two three four five\nsix').join(''), 'one  two three four five\nsix');
  });

  test('every script of "/help" is known, and unknown failure codes become internal_error', () => {
    for (const [name] of SCRIPT_HELP) assert.ok(scriptFor(name.split(' ')[0]).steps.length > 0 || scriptFor(name).admission !== undefined, name);
    const code = (/** @type {string} */ message) => /** @type {any} */ (scriptFor(message).steps.at(-1)).code;
    assert.equal(code('/fail'), 'internal_error');
    assert.equal(code('/fail context_capacity_exceeded'), 'context_capacity_exceeded');
    assert.equal(code('/fail DROP TABLE'), 'internal_error');
  });

  test('"/image URL" answers with that picture in the markdown', () => {
    const final = (/** @type {string} */ message) => /** @type {any} */ (scriptFor(message).steps.at(-1)).content;
    assert.equal(final('/image https://pictures.test/a.png?q=1'), 'Here is the picture: ![a picture](https://pictures.test/a.png?q=1)');
    assert.match(final('/image'), /!\[a picture\]\(https:\/\/example\.com\/picture\.png\)/);
  });

  test('"/large-report" links a report of exactly 15 MiB that costs more once written as JSON', () => {
    const [file] = scriptFor('/large-report').files ?? [];
    assert.equal(file.text, largeReportHtml());
    assert.equal(Buffer.byteLength(file.text), LARGE_REPORT_BYTES);
    assert.ok(Buffer.byteLength(JSON.stringify(file.text)) > LARGE_REPORT_BYTES);
    assert.match(file.text, /^<!DOCTYPE html>[\s\S]*<\/html>\n$/);
  });

  test(`a turn silent for ${HEARTBEAT_MS / 1000} s sends heartbeats until it ends`, (t) => {
    t.after(() => mock.timers.reset());
    const { submit, heard, turns } = model();
    const turn = submit('/location');
    advance(PACE_MS * 3);
    assert.equal(turn.waiting, 'location');
    advance(HEARTBEAT_MS - 1);
    assert.equal(heard.filter((event) => event.type === 'heartbeat').length, 0);
    advance(HEARTBEAT_MS + 10);
    assert.equal(heard.filter((event) => event.type === 'heartbeat').length, 2);
    turns.answerLocation(turn, { latitude: 35.69, longitude: 139.69, accuracy: 1500 });
    advance(PACE_MS * 50);
    assert.equal(turn.status, 'completed');
    const count = heard.length;
    advance(HEARTBEAT_MS * 3);
    assert.equal(heard.length, count);
    assert.match(/** @type {any} */ (heard.at(-1)).payload.event.content, /35\.69, 139\.69/);
  });

  test('stop: "stopped" early, "commit_in_progress" near the end of "/slow" (which then completes), "already_terminal" after', (t) => {
    t.after(() => mock.timers.reset());
    const { submit, turns, heard } = model();
    const early = submit('/slow');
    advance(PACE_MS * 3);
    assert.equal(turns.stop(early), 'stopped');
    assert.deepEqual([early.status, early.safeErrorCode], ['cancelled', 'turn_cancelled']);
    assert.equal(heard.at(-1)?.type, 'turn.stopped');
    assert.equal(turns.stop(early), 'already_terminal');

    const late = submit('/slow');
    while (late.status !== 'responding' || late.steps.length > 2) advance(100);
    assert.equal(turns.stop(late), 'commit_in_progress');
    advance(500 * 5);
    assert.equal(late.status, 'completed');
    assert.equal(turns.stop(late), 'already_terminal');
  });

  test('"/remind" reads a delay in minutes before its title', () => {
    const cases = [
      ['water the plants', 30, 'water the plants'],
      ['in 1 minute stretch', 1, 'stretch'],
      ['in 5 minutes  call   home', 5, 'call home'],
      ['10 min tea', 10, 'tea'],
      ['IN 2 MINS', 2, 'Stretch'],
      ['in 0 minutes now', 1, 'now'],
      ['in 99999 minutes later', 7 * 24 * 60, 'later'],
      ['in 5 minutesago', 30, 'in 5 minutesago'],
      ['', 30, 'Stretch'],
    ];
    for (const [text, dueInMinutes, title] of cases) {
      assert.deepEqual(reminderRequest(/** @type {string} */ (text)), { dueInMinutes, title }, /** @type {string} */ (text));
    }
  });

  test('a confirmed reminder proposal is applied once; an edit supersedes it with a new proposal', (t) => {
    t.after(() => mock.timers.reset());
    const { submit, turns, heard } = model();
    const turn = submit('/remind water the plants');
    advance(PACE_MS * 5);
    const proposal = /** @type {any} */ (heard.at(-1)).payload.event;
    assert.equal(proposal.kind, 'action_proposal');
    assert.equal(proposal.action.kind, 'reminder.create');
    const operation = /** @type {any} */ (turns.actionOf('turnUser01', proposal.operationId));
    assert.equal(turns.actionOf('someoneElse1', proposal.operationId), undefined);
    const applied = turns.decide(operation, 'confirm');
    assert.equal(applied.status, 'applied');
    assert.equal(turns.decide(operation, 'cancel').status, 'applied');
    assert.ok(turns.conversationEventsOf(turn).some((event) => event.eventId === applied.resultEventId && event.kind === 'action_result'));

    submit('/remind stretch');
    advance(PACE_MS * 5);
    const second = /** @type {any} */ (turns.actionOf('turnUser01', /** @type {any} */ (heard.at(-1)).payload.event.operationId));
    const edited = turns.decide(second, 'edit', { kind: 'reminder.create', title: 'stretch twice' });
    assert.equal(edited.status, 'superseded');
    assert.equal(turns.actionOf('turnUser01', /** @type {string} */ (edited.replacementOperationId))?.status, 'pending');
  });
});
