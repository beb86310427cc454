import { describe, expect, it } from 'vitest';

import { changeEvents } from './cardAnalytics';
import { cardReminder, IDS, presentation, tutorialPresentation } from './cardFixture';

const NOW = Date.parse('2026-12-17T10:00:00.000Z');
const two = presentation();
const other = presentation({ reminders: [cardReminder(IDS.c, 'Call mum')] });
const grown = presentation({ reminders: [...two.reminders, cardReminder(IDS.c, 'Call mum')] });
const expired = presentation({ autoDismissAtMs: NOW });
const show = (n: number) => ({ event: 'reminder_event_show', properties: { event_number: n } });
const clear = (method: string) => ({ event: 'reminder_clear', properties: { method } });

describe('the analytics of a change of card', () => {
  it.each([
    ['a first card', null, two, false, [show(2)]],
    ['a new group covers the old one', two, other, false, [clear('cover'), show(1)]],
    ['an answered card is not covered', two, other, true, [show(1)]],
    ['a group that grew is shown again', two, grown, false, [show(3)]],
    ['the same members of a new epoch', two, { ...two, accountEpoch: 2 }, false, []],
    ['another account is not a cover', two, { ...other, accountId: 'other' }, false, [show(1)]],
    ['the card expired', expired, null, false, [clear('delay')]],
    ['the card went before its deadline', { ...two, autoDismissAtMs: NOW + 1 }, null, false, []],
    ['the practice card counts nothing', tutorialPresentation(), null, false, []],
    ['after the practice card', tutorialPresentation(), two, false, [show(2)]],
  ] as const)('%s', (_name, previous, next, cleared, events) => {
    expect(changeEvents(previous, next, cleared, NOW)).toEqual(events);
  });
});
