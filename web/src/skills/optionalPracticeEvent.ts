// The pet window's record of a skill hint the main window handed over: shown, tried (attempted,
// then completed or failed) or dismissed. The main window records it as "skill_optional_practice"
// for the hand-overs it started.
import { z } from 'zod';

import { catalogSkillId, NATIVE_SKILL_IDS } from './skillIds';

export const OPTIONAL_PRACTICE_EVENT = 'skills://optional-practice';

export const PRACTICE_STAGES = ['shown', 'attempted', 'completed', 'failed', 'dismissed'] as const;
export type PracticeStage = (typeof PRACTICE_STAGES)[number];

// Where the practice happened: the hint over the pet.
export const PRACTICE_ENTRY = 'skill_hint';

const shortText = (max: number) =>
  z.string().refine((text) => text.trim().length >= 1 && text.trim().length <= max);

export const optionalPracticeSchema = z.strictObject({
  correlation_id: shortText(128),
  pet_id: shortText(128),
  skill: z.enum(NATIVE_SKILL_IDS.map(catalogSkillId) as [string, ...string[]]),
  stage: z.enum(PRACTICE_STAGES),
  entry: shortText(64),
  intent_id: z.string().uuid().nullable(),
  reason: shortText(240).nullable(),
  occurred_at_ms: z.int().min(0),
});

export type OptionalPracticeRecord = z.infer<typeof optionalPracticeSchema>;
