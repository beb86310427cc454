// The six skills, in the hyphenated form of the native commands and events, and the one-to-one
// conversion to the underscored form of the catalog and analytics.

export const NATIVE_SKILL_IDS = [
  'sit',
  'beg',
  'high-five',
  'walk-off-screen',
  'wand-watch',
  'snack-watch',
] as const;

export type NativeSkillId = (typeof NATIVE_SKILL_IDS)[number];

export function isNativeSkillId(value: unknown): value is NativeSkillId {
  return typeof value === 'string' && (NATIVE_SKILL_IDS as readonly string[]).includes(value);
}

export function catalogSkillId(id: NativeSkillId): string {
  return id.replaceAll('-', '_');
}

export function nativeSkillId(catalogId: string): NativeSkillId | null {
  const id = catalogId.replaceAll('_', '-');
  return isNativeSkillId(id) ? id : null;
}
