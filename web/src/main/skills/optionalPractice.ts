// The pet window's optional-practice records, as the main window takes them: only from the pet
// window, only in their exact shape, and only for a hint this window handed over whose account,
// pet and skill are still the current ones.
import type { EventRecord } from '../../frame/bridge/eventRecord';
import { nativeSkillId } from '../../skills/skillIds';
import {
  OPTIONAL_PRACTICE_EVENT,
  optionalPracticeSchema,
} from '../../skills/optionalPracticeEvent';
import type { RememberedHints } from './rememberedHints';

export { OPTIONAL_PRACTICE_EVENT };

export interface PracticeTarget {
  readonly accountId: string | null;
  readonly petId: string;
}

// Tracks the record as "skill_optional_practice"; answers whether it did.
export function recordOptionalPractice(
  record: EventRecord,
  remembered: RememberedHints,
  current: PracticeTarget | null,
  track: (name: string, properties: Record<string, unknown>) => void,
): boolean {
  if (record.source !== 'pet' || current === null) {
    return false;
  }
  const parsed = optionalPracticeSchema.safeParse(record.payload);
  if (!parsed.success) {
    return false;
  }
  const practice = parsed.data;
  const skillId = nativeSkillId(practice.skill);
  if (
    skillId === null ||
    practice.pet_id !== current.petId ||
    !remembered.matches(practice.correlation_id, {
      accountId: current.accountId,
      petId: practice.pet_id,
      skillId,
    })
  ) {
    return false;
  }
  track('skill_optional_practice', { ...practice });
  return true;
}
