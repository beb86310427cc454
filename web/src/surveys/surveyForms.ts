// Where each survey's form lives: a deployment setting fixed when the interface is built,
// read at every call so tests can stub it. Only https addresses are taken; the rest fall back.
import { httpsUrl } from '../frame/encoding/httpsUrl';
import type { SurveyKind } from './surveyKinds';

export const SURVEY_FORM_SETTINGS: Readonly<Record<SurveyKind, string>> = {
  general: 'VITE_SURVEY_GENERAL_URL',
  ai_superpower: 'VITE_SURVEY_AI_SUPERPOWER_URL',
  wellness: 'VITE_SURVEY_WELLNESS_URL',
  treats_skills: 'VITE_SURVEY_TREATS_SKILLS_URL',
};

// Placeholders on a reserved host, so a build without its settings opens nothing real.
export const DEFAULT_SURVEY_FORMS: Readonly<Record<SurveyKind, string>> = {
  general: 'https://forms.example.com/surveys/general',
  ai_superpower: 'https://forms.example.com/surveys/ai-superpower',
  wellness: 'https://forms.example.com/surveys/wellness',
  treats_skills: 'https://forms.example.com/surveys/treats-skills',
};

function httpsAddress(value: unknown): string | null {
  if (typeof value !== 'string') {
    return null;
  }
  return httpsUrl(value.trim())?.href ?? null;
}

export function surveyFormUrl(kind: SurveyKind): string {
  const env = import.meta.env as Record<string, unknown>;
  const setting = env[SURVEY_FORM_SETTINGS[kind]];
  const address = httpsAddress(setting);
  if (address === null && typeof setting === 'string' && setting.trim() !== '') {
    console.warn(`[survey] ignored ${SURVEY_FORM_SETTINGS[kind]}: not an https address`);
  }
  return address ?? DEFAULT_SURVEY_FORMS[kind];
}
