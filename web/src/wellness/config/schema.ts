import { z } from 'zod';

// The activities the desktop can actually present; others must stay switched off.
export const SUPPORTED_EVENT_IDS = ['stretch', 'co-breathe', 'drink-water'] as const;
export type SupportedEventId = (typeof SUPPORTED_EVENT_IDS)[number];

export const MAX_EVENTS = 50;
const EVENT_ID = /^[a-z][a-z0-9-]{0,63}$/;
const PERIOD_ID = /^T([1-9]|10)$/;

export const RULE_MESSAGES = {
  eventId:
    'event ids must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens',
  uniquePeriods: 'blocked periods must be unique',
  noEvents: 'at least one wellness event must be configured',
  tooManyEvents: `at most ${MAX_EVENTS} wellness events may be configured`,
  missingWeight: 'every wellness event must have a trigger weight',
  orphanWeight: 'every trigger weight must reference a wellness event',
  noneEnabled: 'at least one wellness event must be enabled',
  unsupported: 'events without Desktop runtime support must remain disabled',
  zeroWeight: 'enabled events must have a positive trigger weight',
  disabledWeight: 'disabled events must have a trigger weight of 0',
  weightSum: 'enabled event trigger weights must add up to 100',
} as const;

const seconds = (min: number) => z.number().int().min(min).max(86400);

const schedulerSchema = z.strictObject({
  firstBubbleDelaySec: seconds(0),
  continuousActiveThresholdSec: seconds(1),
  fallbackThresholdSec: seconds(1),
  activeTimeoutSec: seconds(1),
  blockedPeriodIds: z.array(z.string().regex(PERIOD_ID)).max(10),
});

const multipliersSchema = z.strictObject({
  less: z.number().gt(1).max(10),
  balanced: z.literal(1),
  more: z.number().min(0.1).lt(1),
});

const eventSchema = z.strictObject({
  enabled: z.boolean(),
  bubbleDurationSec: z.number().int().min(1).max(600),
});

// Ids are checked by the rules below so that a bad id reports its own message.
const byEventId = <T extends z.ZodType>(value: T) => z.record(z.string(), value);

const baseConfigSchema = z.strictObject({
  schemaVersion: z.literal(1),
  enabled: z.boolean(),
  scheduler: schedulerSchema,
  frequencyMultipliers: multipliersSchema,
  triggerWeights: byEventId(z.number().int().min(0).max(100)),
  events: byEventId(eventSchema),
});

type BaseConfig = z.infer<typeof baseConfigSchema>;

function sameSet(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id) => b.includes(id));
}

function configRules(config: BaseConfig): string[] {
  const problems: string[] = [];
  const eventIds = Object.keys(config.events);
  const weightIds = Object.keys(config.triggerWeights);
  if ([...eventIds, ...weightIds].some((id) => !EVENT_ID.test(id))) {
    problems.push(RULE_MESSAGES.eventId);
  }
  const periods = config.scheduler.blockedPeriodIds;
  if (new Set(periods).size !== periods.length) problems.push(RULE_MESSAGES.uniquePeriods);
  if (eventIds.length === 0) problems.push(RULE_MESSAGES.noEvents);
  if (eventIds.length > MAX_EVENTS) problems.push(RULE_MESSAGES.tooManyEvents);
  if (eventIds.some((id) => !(id in config.triggerWeights))) problems.push(RULE_MESSAGES.missingWeight);
  if (weightIds.some((id) => !(id in config.events))) problems.push(RULE_MESSAGES.orphanWeight);
  if (!sameSet(eventIds, weightIds)) return problems;

  const enabled = eventIds.filter((id) => config.events[id]?.enabled === true);
  const weight = (id: string) => config.triggerWeights[id] ?? 0;
  if (enabled.length === 0) problems.push(RULE_MESSAGES.noneEnabled);
  if (enabled.some((id) => !(SUPPORTED_EVENT_IDS as readonly string[]).includes(id))) {
    problems.push(RULE_MESSAGES.unsupported);
  }
  if (enabled.some((id) => weight(id) === 0)) problems.push(RULE_MESSAGES.zeroWeight);
  if (eventIds.some((id) => !enabled.includes(id) && weight(id) !== 0)) {
    problems.push(RULE_MESSAGES.disabledWeight);
  }
  if (enabled.reduce((sum, id) => sum + weight(id), 0) !== 100) problems.push(RULE_MESSAGES.weightSum);
  return problems;
}

export const wellnessConfigSchema = baseConfigSchema.superRefine((config, context) => {
  for (const message of configRules(config)) {
    context.addIssue({ code: 'custom', message });
  }
});

export type WellnessConfig = z.infer<typeof wellnessConfigSchema>;

// The back end's answer.
export const wellnessConfigAnswerSchema = z.strictObject({
  version: z.number().int().positive(),
  config: wellnessConfigSchema,
});

export type WellnessConfigAnswer = z.infer<typeof wellnessConfigAnswerSchema>;

const positiveTime = z.number().positive();

// The cached entry.
export const wellnessConfigCacheSchema = z.strictObject({
  schema: z.literal(1),
  version: z.number().int().positive(),
  config: wellnessConfigSchema,
  etag: z.string().min(1),
  lastFetchedAtMs: positiveTime,
  lastCheckedAtMs: positiveTime,
});

export type WellnessConfigCacheEntry = z.infer<typeof wellnessConfigCacheSchema>;

export const DEFAULT_WELLNESS_CONFIG: WellnessConfig = {
  schemaVersion: 1,
  enabled: true,
  scheduler: {
    firstBubbleDelaySec: 180,
    continuousActiveThresholdSec: 1800,
    fallbackThresholdSec: 7200,
    activeTimeoutSec: 600,
    blockedPeriodIds: ['T1', 'T3'],
  },
  frequencyMultipliers: { less: 1.5, balanced: 1, more: 0.7 },
  triggerWeights: { stretch: 40, 'drink-water': 40, 'co-breathe': 20 },
  events: {
    stretch: { enabled: true, bubbleDurationSec: 30 },
    'drink-water': { enabled: true, bubbleDurationSec: 30 },
    'co-breathe': { enabled: true, bubbleDurationSec: 30 },
  },
};
