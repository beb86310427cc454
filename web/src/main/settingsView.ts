// The settings record as every surface of the interface holds it, read from the native side's
// answer or from a pet mutation result, with every field settled to a usable value.
import { DEFAULT_LOCALE, type LocaleCode } from '../frame/i18n/localeManifest';
import { normalizeLocaleTag } from '../frame/i18n/localeTag';
import { blankPetProfile, normalizePetProfile, type PetProfile } from './petProfile';

export type WellnessFrequency = 'less' | 'balanced' | 'more';

export interface ScreenPoint {
  x: number;
  y: number;
}

export interface SettingsView {
  activePetId: string;
  durationSeconds: number;
  launchAtStartup: boolean;
  locale: LocaleCode;
  mainWindowPosition: ScreenPoint | null;
  petEnabled: boolean;
  petPosition: ScreenPoint | null;
  petScale: number;
  pets: PetProfile[];
  wellnessEnabled: boolean;
  wellnessFrequency: WellnessFrequency;
  onboardingEligible: boolean;
  superpowersDiscoveryEligible: boolean;
}

export const DEFAULT_SETTINGS_VIEW: Readonly<SettingsView> = Object.freeze({
  activePetId: '',
  durationSeconds: 30,
  launchAtStartup: false,
  locale: DEFAULT_LOCALE,
  mainWindowPosition: null,
  petEnabled: true,
  petPosition: null,
  petScale: 1,
  pets: [],
  wellnessEnabled: true,
  wellnessFrequency: 'balanced',
  onboardingEligible: false,
  superpowersDiscoveryEligible: false,
});

// Ids that earlier versions gave their built-in pets, recognised only on pets without a server id.
const LEGACY_PET_IDS: ReadonlySet<string> = new Set([
  'default-pet',
  'pet-1778671791249',
  'pet-1778690947501',
  'e74a6303-b8cd-4fca-8b92-1a20ee8e25aa',
  'e7f37cbc-e5b7-45c5-b1c3-10a61980866e',
]);

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isLegacyPet(pet: unknown): boolean {
  if (!isRecord(pet)) {
    return false;
  }
  if (pet.source === 'builtin') {
    return true;
  }
  const serverId = typeof pet.serverId === 'string' ? pet.serverId : undefined;
  const id = typeof pet.id === 'string' ? pet.id : '';
  if ((serverId ?? id).trim().startsWith('builtin-')) {
    return true;
  }
  return serverId === undefined && LEGACY_PET_IDS.has(id);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function screenPoint(value: unknown): ScreenPoint | null {
  if (!isRecord(value) || !isFiniteNumber(value.x) || !isFiniteNumber(value.y)) {
    return null;
  }
  return { x: Math.round(value.x), y: Math.round(value.y) };
}

function wellnessFrequency(value: unknown): WellnessFrequency {
  return value === 'less' || value === 'more' ? value : 'balanced';
}

// The id kept when a pet carries it, else the first pet's, else none.
export function settleActivePetId(requested: unknown, pets: readonly PetProfile[]): string {
  if (typeof requested === 'string' && pets.some((pet) => pet.id === requested)) {
    return requested;
  }
  return pets[0]?.id ?? '';
}

export function normalizeSettingsView(value: unknown): SettingsView {
  const raw = isRecord(value) ? value : {};
  const pets = Array.isArray(raw.pets)
    ? raw.pets.filter((pet) => !isLegacyPet(pet)).map(normalizePetProfile)
    : [];
  return {
    activePetId: settleActivePetId(raw.activePetId, pets),
    durationSeconds: raw.durationSeconds === undefined ? 30 : (raw.durationSeconds as number),
    launchAtStartup: raw.launchAtStartup === true,
    locale: normalizeLocaleTag(raw.locale),
    mainWindowPosition: screenPoint(raw.mainWindowPosition),
    petEnabled: raw.petEnabled === undefined ? true : (raw.petEnabled as boolean),
    petPosition: screenPoint(raw.petPosition),
    petScale: isFiniteNumber(raw.petScale) ? raw.petScale : 1,
    pets,
    wellnessEnabled: typeof raw.wellnessEnabled === 'boolean' ? raw.wellnessEnabled : true,
    wellnessFrequency: wellnessFrequency(raw.wellnessFrequency),
    onboardingEligible: raw.onboardingEligible === true,
    superpowersDiscoveryEligible: raw.superpowersDiscoveryEligible === true,
  };
}

// The active pet's profile, when the view holds one: the account cache's active pet or the
// settings' selection, found by its id or its server id.
export function activePetProfile(
  view: Pick<SettingsView, 'activePetId' | 'pets'>,
): PetProfile | null {
  const id = view.activePetId;
  return id === '' ? null : (view.pets.find((pet) => pet.id === id || pet.serverId === id) ?? null);
}

// The pet the screens talk about: the active one, else the first, else a blank profile.
export function currentPet(view: Pick<SettingsView, 'activePetId' | 'pets'>): PetProfile {
  return view.pets.find((pet) => pet.id === view.activePetId) ?? view.pets[0] ?? blankPetProfile();
}
