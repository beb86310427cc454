import { type FontProfile, type LocaleCode, manifestEntry } from './localeManifest';

const UI_FONTS: Readonly<Record<FontProfile, string>> = {
  latin:
    '"Google Sans Flex", "Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", "Noto Sans CJK JP", system-ui, sans-serif',
  japanese:
    '"Source Han Sans JP", "Hiragino Kaku Gothic ProN", "Yu Gothic", Meiryo, "Noto Sans JP", "Noto Sans CJK JP", system-ui, sans-serif',
  korean:
    '"Source Han Sans KR", "Apple SD Gothic Neo", "Malgun Gothic", "Noto Sans KR", "Noto Sans CJK KR", system-ui, sans-serif',
};

const THEN_UI = 'var(--font-ui)';

// Roles that only the non-latin profiles set; for latin the style sheet's defaults apply.
const SPECIAL_ROLES = [
  'tutorial-title',
  'story',
  'treats-number',
  'reminder',
  'ask-italic',
  'quota',
  'quota-bold',
  'certificate-date',
  'display-serif',
  'hand-alt',
  'treats-description',
] as const;

type Role = 'ui' | 'display' | 'handWrite' | 'handAlt' | 'accent' | 'slanted' | 'treatsDescription';

// The packaged display faces are named here as the style sheet's @font-face rules declare them.
const PROFILE_ROLES: Readonly<Record<FontProfile, Partial<Record<Role, string>>>> = {
  latin: {
    ui: UI_FONTS.latin,
    display: `"Bagel Fat One", ${THEN_UI}`,
    handWrite: `"Alex Brush", ${THEN_UI}`,
    accent: `"Agbalumo", ${THEN_UI}`,
    slanted: `"Google Sans Flex Slanted", ${THEN_UI}`,
  },
  japanese: {
    ui: UI_FONTS.japanese,
    display: `"Futehodo Maru Gothic", ${THEN_UI}`,
    handWrite: `"Japanese Brush Display", ${THEN_UI}`,
    handAlt: `"Japanese Brush Display", ${THEN_UI}`,
    accent: UI_FONTS.japanese,
    slanted: UI_FONTS.japanese,
    treatsDescription: UI_FONTS.japanese,
  },
  korean: {
    ui: UI_FONTS.korean,
    display: `"Bagel Fat One", ${THEN_UI}`,
    handWrite: `"Korean Handwriting Display", ${THEN_UI}`,
    handAlt: `"Korean Handwriting Display", ${THEN_UI}`,
    accent: UI_FONTS.korean,
    slanted: UI_FONTS.korean,
    treatsDescription: UI_FONTS.korean,
  },
};

function kebab(role: string): string {
  return role.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

export function applyFontProfile(locale: LocaleCode, document: Document): void {
  const root = document.documentElement;
  root.lang = locale;
  root.dataset.locale = locale;
  const profile = manifestEntry(locale).fontProfile;
  for (const role of SPECIAL_ROLES) {
    if (profile === 'latin') {
      root.style.removeProperty(`--font-${role}`);
    } else {
      root.style.setProperty(`--font-${role}`, UI_FONTS[profile]);
    }
  }
  for (const [role, value] of Object.entries(PROFILE_ROLES[profile])) {
    root.style.setProperty(`--font-${kebab(role)}`, value);
  }
}
