import { describe, expect, it } from 'vitest';

import { normalizePetProfile } from '../petProfile';
import { preludePetOf, preludePetsOf, tutorialStartContext } from './preludeFacts';

const pet = (fields: Record<string, unknown>) =>
  normalizePetProfile({ id: 'mochi', name: 'Mochi', sex: 'girl', ...fields });

describe('tutorialStartContext', () => {
  const view = { activePetId: 'mochi', pets: [pet({})] };

  it.each([
    ['signed in with Ask open to the user', 'uid-1', true, true],
    ['signed in while the Ask gate keeps Ask closed', 'uid-1', false, false],
    ['signed out', null, true, false],
  ])('%s: the assistant is available: %s', (_name, uid, askAvailable, available) => {
    const context = tutorialStartContext({ uid, view, askAvailable }, false);
    expect(context).toEqual({
      accountId: uid,
      petId: 'mochi',
      assistantAvailable: available,
      holdsAuthority: true,
      runActive: false,
    });
  });

  it('names no pet when the active one is gone', () => {
    const context = tutorialStartContext({ uid: 'uid-1', view: { activePetId: 'gone', pets: view.pets }, askAvailable: true }, true);
    expect(context.petId).toBeNull();
    expect(context.runActive).toBe(true);
  });
});

describe('the prelude pets', () => {
  it('names each pet with its pronoun and leaves out the unnamed', () => {
    const pets = [pet({}), pet({ id: 'kuro', name: ' Kuro ', sex: 'boy' }), pet({ id: 'x', name: '  ' }), pet({ id: 'sam', name: 'Sam', sex: 'unknown' })];
    expect(preludePetsOf({ pets })).toEqual([
      { id: 'mochi', name: 'Mochi', pronoun: 'she' },
      { id: 'kuro', name: 'Kuro', pronoun: 'he' },
      { id: 'sam', name: 'Sam', pronoun: 'they' },
    ]);
    expect(preludePetOf(null)).toBeNull();
  });
});
