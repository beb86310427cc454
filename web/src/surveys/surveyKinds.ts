// The four surveys the main window may invite to, and the invitation it draws.
export type SurveyKind = 'general' | 'ai_superpower' | 'wellness' | 'treats_skills';

export interface SurveyInvitation {
  readonly kind: SurveyKind;
  // The presentation cycle in which the invitation was decided.
  readonly presentationCycle: number;
}

// Every kind, in the order they are offered when several are due.
export const SURVEY_PRIORITY: readonly SurveyKind[] = [
  'ai_superpower',
  'treats_skills',
  'wellness',
  'general',
];

// "Maybe Later" holds a kind back this long.
export const SURVEY_COOLDOWN_MS = 604_800_000;
