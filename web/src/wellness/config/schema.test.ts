import { describe, expect, it } from 'vitest';

import { DEFAULT_WELLNESS_CONFIG, RULE_MESSAGES, wellnessConfigSchema } from './schema';

type Config = typeof DEFAULT_WELLNESS_CONFIG;
const base = (): Config => structuredClone(DEFAULT_WELLNESS_CONFIG);
const withEvents = (events: Config['events'], triggerWeights: Config['triggerWeights']) => ({
  ...base(),
  events,
  triggerWeights,
});
const on = { enabled: true, bubbleDurationSec: 30 };
const off = { enabled: false, bubbleDurationSec: 30 };

function messagesOf(value: unknown): string[] {
  const parsed = wellnessConfigSchema.safeParse(value);
  return parsed.success ? [] : parsed.error.issues.map((issue) => issue.message);
}

describe('the wellness configuration rules', () => {
  it('accepts the built-in default', () => {
    expect(messagesOf(base())).toEqual([]);
  });

  const manyEvents = Object.fromEntries(
    Array.from({ length: 51 }, (_, i) => [`e${i}`, i === 0 ? on : off]),
  );
  const manyWeights = Object.fromEntries(Object.keys(manyEvents).map((id, i) => [id, i === 0 ? 100 : 0]));

  it.each<[string, unknown, string]>([
    ['a bad event id', withEvents({ Stretch: off, stretch: on }, { Stretch: 0, stretch: 100 }), RULE_MESSAGES.eventId],
    [
      'a repeated blocked period',
      { ...base(), scheduler: { ...base().scheduler, blockedPeriodIds: ['T1', 'T1'] } },
      RULE_MESSAGES.uniquePeriods,
    ],
    ['no events', withEvents({}, {}), RULE_MESSAGES.noEvents],
    ['51 events', withEvents(manyEvents, manyWeights), 'at most 50 wellness events may be configured'],
    ['an event without a weight', withEvents({ stretch: on, nap: off }, { stretch: 100 }), RULE_MESSAGES.missingWeight],
    ['a weight without an event', withEvents({ stretch: on }, { stretch: 100, nap: 0 }), RULE_MESSAGES.orphanWeight],
    ['nothing enabled', withEvents({ stretch: off }, { stretch: 0 }), RULE_MESSAGES.noneEnabled],
    ['an unsupported event enabled', withEvents({ stretch: on, nap: on }, { stretch: 50, nap: 50 }), RULE_MESSAGES.unsupported],
    [
      'an enabled event weighing 0',
      withEvents({ stretch: on, 'drink-water': on }, { stretch: 100, 'drink-water': 0 }),
      RULE_MESSAGES.zeroWeight,
    ],
    [
      'a disabled event with weight',
      withEvents({ stretch: on, 'drink-water': off }, { stretch: 100, 'drink-water': 5 }),
      RULE_MESSAGES.disabledWeight,
    ],
    [
      'enabled weights adding up to 99',
      withEvents({ stretch: on, 'drink-water': on }, { stretch: 50, 'drink-water': 49 }),
      RULE_MESSAGES.weightSum,
    ],
  ])('rejects %s with its message', (_, config, message) => {
    expect(messagesOf(config)).toContain(message);
  });

  it('checks the enabled-event rules only when events and weights name the same ids', () => {
    // The weights do not add up, but the missing weight is the only thing reported.
    expect(messagesOf(withEvents({ stretch: on, nap: off }, { stretch: 10 }))).toEqual([
      RULE_MESSAGES.missingWeight,
    ]);
  });

  it.each<[string, (config: Config) => unknown]>([
    ['an unknown top-level key', (c) => ({ ...c, extra: 1 })],
    ['an unknown scheduler key', (c) => ({ ...c, scheduler: { ...c.scheduler, extra: 1 } })],
    ['an unknown event key', (c) => ({ ...c, events: { ...c.events, stretch: { ...on, extra: 1 } } })],
    ['"balanced" other than 1', (c) => ({ ...c, frequencyMultipliers: { ...c.frequencyMultipliers, balanced: 1.1 } })],
    ['"less" at 1', (c) => ({ ...c, frequencyMultipliers: { ...c.frequencyMultipliers, less: 1 } })],
    ['"more" at 1', (c) => ({ ...c, frequencyMultipliers: { ...c.frequencyMultipliers, more: 1 } })],
    ['a period T11', (c) => ({ ...c, scheduler: { ...c.scheduler, blockedPeriodIds: ['T11'] } })],
    ['a bubble of 601 s', (c) => ({ ...c, events: { ...c.events, stretch: { ...on, bubbleDurationSec: 601 } } })],
    ['a negative first delay', (c) => ({ ...c, scheduler: { ...c.scheduler, firstBubbleDelaySec: -1 } })],
    ['schema version 2', (c) => ({ ...c, schemaVersion: 2 })],
  ])('rejects %s', (_, change) => {
    expect(wellnessConfigSchema.safeParse(change(base())).success).toBe(false);
  });
});
