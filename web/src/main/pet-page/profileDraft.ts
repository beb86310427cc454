// The profile form's edited copy of a pet, and what saving it sends: the care fields into the
// account pet's override (the name lives on the account's record), or the whole profile of a
// pet of this computer. The native side normalises what it stores; the form then shows that.
import type { PetAgeGroup, PetProfile, PetSex, PetTemperament } from '../petProfile';

export interface ProfileDraft {
  name: string;
  sex: PetSex;
  ageGroup: PetAgeGroup;
  temperament: PetTemperament;
  mealTimes: [string, string];
  sleepWindow: [string, string];
  playPreference: number;
  attentionSeeking: number;
}

function pair(times: readonly string[]): [string, string] {
  return [times[0] ?? '', times[1] ?? ''];
}

export function draftOf(pet: PetProfile): ProfileDraft {
  return {
    name: pet.name,
    sex: pet.sex,
    ageGroup: pet.ageGroup,
    temperament: pet.temperament,
    mealTimes: pair(pet.mealTimes),
    sleepWindow: pair(pet.sleepWindow),
    playPreference: pet.playPreference,
    attentionSeeking: pet.attentionSeeking,
  };
}

export function draftChanged(pet: PetProfile, draft: ProfileDraft): boolean {
  return JSON.stringify(draftOf(pet)) !== JSON.stringify(draft);
}

// Blank time fields are left out; the native side puts its defaults in when none is left.
function careFields(draft: ProfileDraft) {
  return {
    sex: draft.sex,
    ageGroup: draft.ageGroup,
    temperament: draft.temperament,
    mealTimes: draft.mealTimes.map((time) => time.trim()).filter((time) => time !== ''),
    sleepWindow: draft.sleepWindow.map((time) => time.trim()).filter((time) => time !== ''),
    playPreference: draft.playPreference,
    attentionSeeking: draft.attentionSeeking,
  };
}

export function overrideWithDraft(
  override: Readonly<Record<string, unknown>>,
  draft: ProfileDraft,
): Record<string, unknown> {
  return { ...override, ...careFields(draft) };
}

export function profileWithDraft(pet: PetProfile, draft: ProfileDraft): PetProfile {
  return { ...pet, ...careFields(draft), name: draft.name.trim() };
}
