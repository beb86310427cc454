// The rules the onboarding forms apply to what the user types.

export const MAX_NAME_LENGTH = 20;
export const MAX_AGE = 50;

// Names are counted in code points, so an emoji or an accented letter typed as one character
// counts once.
function codePoints(text: string): string[] {
  return Array.from(text);
}

export function nameLength(text: string): number {
  return codePoints(text).length;
}

// What a name field keeps while typing: the first 20 code points.
export function clipName(text: string): string {
  const points = codePoints(text);
  return points.length <= MAX_NAME_LENGTH ? text : points.slice(0, MAX_NAME_LENGTH).join('');
}

// Pictographs, characters shown as emoji by default (flags' regional indicators among them)
// and the emoji presentation selector.
const EMOJI = /\p{Extended_Pictographic}|\p{Emoji_Presentation}|\u{FE0F}/u;

export function containsEmoji(text: string): boolean {
  return EMOJI.test(text);
}

// A valid pet name: 1 to 20 code points once trimmed, and no emoji.
export function isValidPetName(text: string): boolean {
  const trimmed = text.trim();
  const length = nameLength(trimmed);
  return length >= 1 && length <= MAX_NAME_LENGTH && !containsEmoji(trimmed);
}

// The name error is shown for a non-empty name that is not valid.
export function showsNameError(text: string): boolean {
  return text !== '' && !isValidPetName(text);
}

export interface AgeInput {
  // The digits kept in the field.
  value: string;
  // True after a typed non-digit or a refused value, until the age is edited again.
  invalidTyped: boolean;
}

// One edit of the age field: non-digits dropped (which marks the entry invalid), leading zeros
// removed ("0" itself stays), a value above 50 refused with the previous value kept.
export function editAge(previous: string, typed: string): AgeInput {
  const digits = typed.replace(/\D/g, '');
  const hadNonDigit = digits.length !== typed.length;
  const value = digits.replace(/^0+(?=\d)/, '');
  if (value !== '' && Number(value) > MAX_AGE) {
    return { value: previous, invalidTyped: true };
  }
  return { value, invalidTyped: hadNonDigit };
}

export function isValidAge(value: string): boolean {
  if (!/^\d+$/.test(value)) {
    return false;
  }
  const age = Number(value);
  return age >= 1 && age <= MAX_AGE;
}

// The age error shows for an entry marked invalid, or a non-empty age outside 1 to 50.
export function showsAgeError(age: AgeInput): boolean {
  return age.invalidTyped || (age.value !== '' && !isValidAge(age.value));
}
