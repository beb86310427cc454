import { describe, expect, it } from 'vitest';

import { readPresentation } from './presentation';

const ID = '5a1f0c2e-8b3d-4c6e-9f70-1a2b3c4d5e6f';

function presentation(reminder: Record<string, unknown>) {
  return {
    accountId: 'acct',
    accountEpoch: 1,
    reminders: [
      {
        id: ID,
        content: 'Stretch',
        triggerAt: '2026-03-01T09:30:00Z',
        scheduleGeneration: 1,
        acknowledgedScheduleGeneration: null,
        source: { kind: 'ask', sourceRef: null, originPetId: null },
        createdAt: '2026-03-01T09:00:00Z',
        updatedAt: '2026-03-01T09:00:00Z',
        ...reminder,
      },
    ],
    autoDismissAtMs: null,
    withPet: false,
    petArtwork: null,
    tutorial: false,
    tutorialId: null,
  };
}

describe('the card reads its reminders with the interface\'s own schema', () => {
  it('shows content collapsed, trimmed and cut to 100 characters, as every other window', () => {
    const cases: [string, string][] = [
      ['  Water   the\n\tplants  ', 'Water the plants'],
      ['x'.repeat(150), 'x'.repeat(100)],
      [`${'👍🏽'.repeat(101)}`, '👍🏽'.repeat(100)],
    ];
    for (const [sent, shown] of cases) {
      const read = readPresentation(presentation({ content: sent }));
      expect(read.ok && read.value?.reminders[0]?.content).toBe(shown);
    }
  });

  it('refuses what the interface refuses elsewhere', () => {
    const refused: Record<string, unknown>[] = [
      { content: '   ' },
      { triggerAt: 'tomorrow' },
      { scheduleGeneration: 0 },
      { id: 'reminder-1' },
      { source: { kind: 'calendar', sourceRef: null, originPetId: null } },
      { scheduleGeneration: 2, acknowledgedScheduleGeneration: 1 },
    ];
    for (const change of refused) {
      expect(readPresentation(presentation(change)), JSON.stringify(change)).toEqual({ ok: false });
    }
    // The practice reminder's id (a name-based UUID) and a year far ahead are fine.
    const practice = readPresentation(
      presentation({ id: 'ba7816bf-8f01-5fea-8141-40de5dae2223', triggerAt: '2611-01-01T00:00:00.123456789Z' }),
    );
    expect(practice.ok).toBe(true);
  });
});
