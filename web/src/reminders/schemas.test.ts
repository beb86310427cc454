import { describe, expect, it } from 'vitest';

import { normalizeContent } from './content';
import { accountStateSchema, checked, modificationRecordSchema, operationSchema } from './schemas';
import { accountState, createOperation, REMINDER_ID } from './testing';

describe('reminder record checks', () => {
  it('collapses, trims and cuts content to 100 grapheme clusters', () => {
    expect(normalizeContent('  Water \t the\n\n plants  ')).toBe('Water the plants');
    expect(normalizeContent('a'.repeat(150))).toBe('a'.repeat(100));
    // One family emoji is one cluster of seven code points: cutting by code points would split it.
    const family = '👨‍👩‍👧‍👦';
    expect(normalizeContent(family.repeat(150))).toBe(family.repeat(100));
  });

  it('commits the normalised text and refuses what is empty once normalised', () => {
    const operation = checked(operationSchema, createOperation({ content: '  Call   Mum ' }), 'op');
    expect(operation).toMatchObject({ content: 'Call Mum' });
    expect(() => checked(operationSchema, createOperation({ content: ' \n ' }), 'op')).toThrow(
      'reminder content is required',
    );
  });

  it.each([
    ['an unknown key', { extra: true }, 'op'],
    ['an id that is not a UUID', { reminderId: 'r-1' }, 'must be a UUID'],
    ['a time without offset', { triggerAt: '2030-03-01T09:30:00' }, 'triggerAt'],
    ['an actor without actorRef', { actor: { kind: 'user' } }, 'actorRef'],
    ['an unknown source kind', { source: { kind: 'mail' } }, 'source'],
  ])('refuses an operation with %s', (_name, change, where) => {
    expect(() => checked(operationSchema, { ...createOperation(), ...change }, 'op')).toThrow(where);
  });

  it('refuses an edit that changes nothing', () => {
    const edit = {
      kind: 'edit',
      operationId: createOperation().operationId,
      reminderId: REMINDER_ID,
      actor: { kind: 'ai', actorRef: 'turn' },
    };
    expect(() => checked(operationSchema, edit, 'op')).toThrow('edit must change content or triggerAt');
    expect(checked(operationSchema, { ...edit, triggerAt: '2030-01-01T00:00:00+09:00' }, 'op')).toBeTruthy();
  });

  it('ties a record result to its action, and an acknowledgement to the current generation', () => {
    const revision = {
      content: 'x',
      triggerAt: '2030-01-01T00:00:00Z',
      scheduleGeneration: 2,
      acknowledgedScheduleGeneration: null,
    };
    const record = {
      operationId: createOperation().operationId,
      reminderId: REMINDER_ID,
      action: 'edit',
      actor: { kind: 'user', actorRef: null },
      result: revision,
      createdAt: '2030-01-01T00:00:00.000Z',
    };
    const cases: [Record<string, unknown>, string | null][] = [
      [{}, null],
      [{ result: null }, 'non-delete modifications require a resulting revision'],
      [{ action: 'delete' }, 'delete modifications cannot have a resulting revision'],
      [{ action: 'delete', result: null }, null],
      [
        { result: { ...revision, acknowledgedScheduleGeneration: 1 } },
        'acknowledgment must target the current schedule generation',
      ],
    ];
    for (const [change, problem] of cases) {
      const parse = () => checked(modificationRecordSchema, { ...record, ...change }, 'record');
      if (problem === null) {
        expect(parse).not.toThrow();
      } else {
        expect(parse).toThrow(problem);
      }
    }
  });

  it('reads the native account state with or without a tutorial hand-off, and nothing more', () => {
    const state = accountState([createOperation()]);
    expect(checked(accountStateSchema, state, 'state')).toEqual(state);
    const { tutorialHandoff: _, ...withoutHandoff } = state;
    expect(checked(accountStateSchema, withoutHandoff, 'state').tutorialHandoff).toBeNull();
    expect(() =>
      checked(accountStateSchema, { ...state, delivery: { ...state.delivery, queued: [] } }, 'state'),
    ).toThrow('state');
    expect(() =>
      checked(accountStateSchema, { ...state, delivery: { visible: [], autoDismissAtMs: 0 } }, 'state'),
    ).toThrow('autoDismissAtMs');
  });
});
