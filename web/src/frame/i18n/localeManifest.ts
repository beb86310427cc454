// The locale manifest that the native side compiles in: one file, read by both sides.
import { z } from 'zod';

import manifestDocument from '../../../../src/app/locales/locale-manifest.json';

const fontProfileSchema = z.enum(['latin', 'japanese', 'korean']);
export type FontProfile = z.infer<typeof fontProfileSchema>;

const localeCodeSchema = z.enum(['en', 'ja', 'ko', 'es']);
export type LocaleCode = z.infer<typeof localeCodeSchema>;

const localeEntrySchema = z.strictObject({
  released: z.boolean(),
  preview: z.boolean(),
  nativeName: z.string().min(1),
  fontProfile: fontProfileSchema,
});
export type LocaleEntry = z.infer<typeof localeEntrySchema>;

const manifestSchema = z.strictObject({
  defaultLocale: localeCodeSchema,
  locales: z.record(localeCodeSchema, localeEntrySchema),
});

export interface LocaleManifest {
  readonly defaultLocale: LocaleCode;
  // In the document's order, which is the order the settings screen lists them in.
  readonly locales: ReadonlyArray<readonly [LocaleCode, LocaleEntry]>;
}

export function readLocaleManifest(document: unknown): LocaleManifest {
  const parsed = manifestSchema.parse(document);
  const locales = Object.entries(parsed.locales) as Array<[LocaleCode, LocaleEntry]>;
  return { defaultLocale: parsed.defaultLocale, locales };
}

export const LOCALE_MANIFEST: LocaleManifest = readLocaleManifest(manifestDocument);
export const DEFAULT_LOCALE: LocaleCode = LOCALE_MANIFEST.defaultLocale;

export function manifestEntry(locale: LocaleCode): LocaleEntry {
  const found = LOCALE_MANIFEST.locales.find(([code]) => code === locale);
  if (found === undefined) {
    throw new Error(`The locale manifest has no entry for ${locale}`);
  }
  return found[1];
}
