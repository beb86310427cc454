import type { EnglishDictionary } from './en';
import type { Overrides } from './types';
import { petScreensEs } from './pet-screens/es';

// Spanish is never shown; its texts arrive with the screens that have them.
export const es: Overrides<EnglishDictionary> = {
  petScreens: petScreensEs,
};
