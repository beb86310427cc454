// The pet profile as the main window's screens hold it, normalised from the settings' pets and
// from the account's cached pets with their local overrides.

export type PetSource = 'user' | 'adopted';
export type PetSex = 'boy' | 'girl' | 'unknown';
export type PetTemperament = 'lazy' | 'active' | 'balanced';
export type PetAgeGroup = 'adult' | 'kitten' | 'senior';

export interface PetProfile {
  id: string;
  serverId?: string;
  source: PetSource;
  name: string;
  age: string;
  sex: PetSex;
  breed: string;
  species?: 'cat' | 'dog';
  sourcePhotoPaths: string[];
  generatedImagePaths: string[];
  generatedVideoPaths: string[];
  petVideoPath?: string;
  temperament: PetTemperament;
  ageGroup: PetAgeGroup;
  mealTimes: string[];
  sleepWindow: string[];
  playPreference: number;
  attentionSeeking: number;
  companionId?: string;
  residentId?: string;
  moveInDate?: string;
}

const DEFAULT_MEAL_TIMES = ['08:30', '18:30'];
const DEFAULT_SLEEP_WINDOW = ['23:30', '07:00'];
const PHOTO_LIMIT = 8;

export function blankPetProfile(): PetProfile {
  return {
    id: 'default-pet',
    source: 'user',
    name: '',
    age: '',
    sex: 'unknown',
    breed: '',
    sourcePhotoPaths: [],
    generatedImagePaths: [],
    generatedVideoPaths: [],
    temperament: 'balanced',
    ageGroup: 'adult',
    mealTimes: [...DEFAULT_MEAL_TIMES],
    sleepWindow: [...DEFAULT_SLEEP_WINDOW],
    playPreference: 0.5,
    attentionSeeking: 0.45,
  };
}

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// Trimmed text, or nothing when blank or not text.
function optionalText(value: unknown): string | undefined {
  const trimmed = text(value);
  return trimmed === '' ? undefined : trimmed;
}

function pathList(value: unknown, limit = Number.POSITIVE_INFINITY): string[] {
  if (!Array.isArray(value)) {
    return [];
  }
  return value
    .map(text)
    .filter((entry) => entry !== '')
    .slice(0, limit);
}

const CLOCK_TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

function clockTimes(value: unknown, fallback: readonly string[]): string[] {
  const times = Array.isArray(value)
    ? value.map(text).filter((entry) => CLOCK_TIME.test(entry))
    : [];
  return times.length > 0 ? times : [...fallback];
}

function unitInterval(value: unknown, fallback: number): number {
  const number = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return Math.min(1, Math.max(0, number));
}

function sex(value: unknown): PetSex {
  switch (value) {
    case 'boy':
    case 'male':
      return 'boy';
    case 'girl':
    case 'female':
      return 'girl';
    default:
      return 'unknown';
  }
}

function temperament(value: unknown): PetTemperament {
  return value === 'lazy' || value === 'active' ? value : 'balanced';
}

function ageGroup(value: unknown): PetAgeGroup {
  return value === 'kitten' || value === 'senior' ? value : 'adult';
}

function species(value: unknown): 'cat' | 'dog' | undefined {
  const trimmed = text(value);
  return trimmed === 'cat' || trimmed === 'dog' ? trimmed : undefined;
}

// Drops the keys whose value is absent, so optional fields are really missing.
function withoutAbsent(profile: PetProfile): PetProfile {
  const copy: Fields = { ...profile };
  for (const key of Object.keys(copy)) {
    if (copy[key] === undefined) {
      delete copy[key];
    }
  }
  return copy as unknown as PetProfile;
}

// The care fields an override and a local profile share.
function careFields(raw: Fields) {
  return {
    sex: sex(raw.sex),
    temperament: temperament(raw.temperament),
    ageGroup: ageGroup(raw.ageGroup),
    mealTimes: clockTimes(raw.mealTimes, DEFAULT_MEAL_TIMES),
    sleepWindow: clockTimes(raw.sleepWindow, DEFAULT_SLEEP_WINDOW),
    playPreference: unitInterval(raw.playPreference, 0.5),
    attentionSeeking: unitInterval(raw.attentionSeeking, 0.45),
    sourcePhotoPaths: pathList(raw.sourcePhotoPaths, PHOTO_LIMIT),
    generatedImagePaths: pathList(raw.generatedImagePaths),
    generatedVideoPaths: pathList(raw.generatedVideoPaths),
    petVideoPath: optionalText(raw.petVideoPath),
  };
}

// A settings pet. Keys that are absent take the blank profile's values.
export function normalizePetProfile(value: unknown): PetProfile {
  const raw = isRecord(value) ? value : {};
  return withoutAbsent({
    ...careFields(raw),
    id: typeof raw.id === 'string' ? raw.id.trim() : 'default-pet',
    serverId: optionalText(raw.serverId),
    source: raw.source === 'adopted' ? 'adopted' : 'user',
    name: text(raw.name),
    age: text(raw.age),
    breed: text(raw.breed),
    species: species(raw.species),
    companionId: optionalText(raw.companionId),
    residentId: optionalText(raw.residentId),
    moveInDate: optionalText(raw.moveInDate),
  });
}

// An account pet as the screens show it: the server's record with the user's local override on
// top. Without a server id there is no pet to show.
export function profileFromCachedPet(pet: unknown, override: unknown): PetProfile | null {
  const cached = isRecord(pet) ? pet : {};
  const serverId = text(cached.serverId);
  if (serverId === '') {
    return null;
  }
  const local = isRecord(override) ? override : {};
  const ageYears = cached.ageYears;
  return withoutAbsent({
    // An override that leaves the sex unknown keeps the server's answer.
    ...careFields({ ...local, sex: sex(local.sex) === 'unknown' ? cached.sex : local.sex }),
    id: serverId,
    serverId,
    source: cached.source === 'adopted' ? 'adopted' : 'user',
    name: text(cached.name),
    age:
      typeof ageYears === 'number' && Number.isInteger(ageYears) && ageYears >= 0 && ageYears <= 50
        ? String(ageYears)
        : '',
    breed: text(local.breed) || text(cached.breed),
    species: species(cached.species),
    companionId: optionalText(local.companionId) ?? optionalText(cached.companionId),
    residentId: optionalText(local.residentId) ?? optionalText(cached.residentId),
    moveInDate: optionalText(local.moveInDate) ?? optionalText(cached.moveInDate),
  });
}
