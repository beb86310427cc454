// The survey marks kept in local storage: filled flags, cooldowns, the wellness qualification,
// the assistant's three usage flags and the cached training eligibility. A storage that cannot
// be read counts as empty (the storage area's own guard).
import {
  frameKeys,
  featureKeys,
  readFlag,
  readNumber,
  readRecord,
  type StorageArea,
  writeFlag,
  writeNumber,
  writeRecord,
} from '../frame/storage';
import { type TreatsSkillsEligibility, treatsSkillsEligibilitySchema } from './eligibility';
import { SURVEY_COOLDOWN_MS, type SurveyKind } from './surveyKinds';
import { z } from 'zod';

interface KindKeys {
  filled: string;
  cooldown: string;
}

// The keys of a kind; the assistant and training kinds exist only for a signed-in account.
export function kindKeys(kind: SurveyKind, uid: string | null): KindKeys | null {
  switch (kind) {
    case 'general':
      return {
        filled: frameKeys.surveyInviteFilled,
        cooldown: frameKeys.surveyInviteCooldownUntil,
      };
    case 'wellness':
      return {
        filled: frameKeys.wellnessSurveyInviteFilled,
        cooldown: frameKeys.wellnessSurveyInviteCooldownUntil,
      };
    case 'ai_superpower':
      return uid === null
        ? null
        : {
            filled: frameKeys.aiSuperpowerSurvey(uid, 'filled'),
            cooldown: frameKeys.aiSuperpowerSurvey(uid, 'cooldown'),
          };
    case 'treats_skills':
      return uid === null
        ? null
        : {
            filled: frameKeys.treatsSkillsSurvey(uid, 'filled'),
            cooldown: frameKeys.treatsSkillsSurvey(uid, 'cooldown'),
          };
  }
}

export function isFilled(area: StorageArea, kind: SurveyKind, uid: string | null): boolean {
  const keys = kindKeys(kind, uid);
  return keys !== null && readFlag(area, keys.filled, 'true');
}

// Past the cooldown, or none stored; a value that is not a finite number counts as none.
export function isCooledDown(
  area: StorageArea,
  kind: SurveyKind,
  uid: string | null,
  now: number,
): boolean {
  const keys = kindKeys(kind, uid);
  if (keys === null) {
    return false;
  }
  const until = readNumber(area, keys.cooldown);
  return until === null || now >= until;
}

export function markFilled(area: StorageArea, kind: SurveyKind, uid: string | null): void {
  const keys = kindKeys(kind, uid);
  if (keys !== null) {
    writeFlag(area, keys.filled, 'true', '[survey] failed to remember a shared survey');
  }
}

export function startCooldown(
  area: StorageArea,
  kind: SurveyKind,
  uid: string | null,
  now: number,
): void {
  const keys = kindKeys(kind, uid);
  if (keys !== null) {
    writeNumber(
      area,
      keys.cooldown,
      now + SURVEY_COOLDOWN_MS,
      '[survey] failed to remember a postponed survey',
    );
  }
}

// Days on which the companion was on. A missing count with a date present counts as 1, an
// unreadable or negative one as 0.
export function readAliveDayCount(area: StorageArea): number {
  const text = area.read(frameKeys.companionAliveCount);
  if (text === null) {
    return area.read(frameKeys.companionAliveLastDate) === null ? 0 : 1;
  }
  const value = Number(text);
  return text.trim() !== '' && Number.isFinite(value) && value >= 0 ? value : 0;
}

// Joined a wellness invitation, or had the wellness breaks introduced; the introduction is
// copied to the qualification so it stays qualified once the introduction mark is gone.
export function isWellnessQualified(area: StorageArea, now: number): boolean {
  if (readFlag(area, frameKeys.wellnessSurveyQualified, 'true')) {
    return true;
  }
  if (!readFlag(area, featureKeys.wellnessFirstAppearance, 'true')) {
    return false;
  }
  markWellnessQualified(area, now);
  return true;
}

// A joined invitation qualifies for the wellness survey; the first qualification's time stays.
export function markWellnessQualified(area: StorageArea, now: number): void {
  writeFlag(area, frameKeys.wellnessSurveyQualified, 'true');
  if (readNumber(area, frameKeys.wellnessSurveyQualifiedAt) === null) {
    writeNumber(area, frameKeys.wellnessSurveyQualifiedAt, now);
  }
}

// The assistant tutorial completed, then Ask used and a reminder confirmed, for this account.
export function assistantFlagsSet(area: StorageArea, uid: string): boolean {
  return (['tutorial', 'ask', 'reminder'] as const).every((part) =>
    readFlag(area, frameKeys.aiSuperpowerSurvey(uid, part), 'true'),
  );
}

const storedEligibilitySchema = z.strictObject({
  checkedAt: z.number().finite(),
  response: treatsSkillsEligibilitySchema,
});

export type StoredEligibility = z.infer<typeof storedEligibilitySchema>;

export function readStoredEligibility(area: StorageArea, uid: string): StoredEligibility | null {
  return readRecord(area, frameKeys.treatsSkillsSurveyEligibility(uid), storedEligibilitySchema);
}

export function storeEligibility(
  area: StorageArea,
  uid: string,
  checkedAt: number,
  response: TreatsSkillsEligibility,
): void {
  writeRecord(
    area,
    frameKeys.treatsSkillsSurveyEligibility(uid),
    { checkedAt, response },
    '[survey] failed to keep the Treats & Skills eligibility',
  );
}
