import { afterEach, expect, it, vi } from 'vitest';

import { DEFAULT_SURVEY_FORMS, surveyFormUrl } from './surveyForms';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

it('takes each form address from its own build setting', () => {
  vi.stubEnv('VITE_SURVEY_WELLNESS_URL', ' https://forms.test/wellness?ref=app ');
  expect(surveyFormUrl('wellness')).toBe('https://forms.test/wellness?ref=app');
  expect(surveyFormUrl('general')).toBe(DEFAULT_SURVEY_FORMS.general);
});

it.each(['http://forms.test/plain', 'javascript:alert(1)', 'ftp://forms.test/form', 'not a url'])(
  'falls back to the default for %s',
  (setting) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.stubEnv('VITE_SURVEY_TREATS_SKILLS_URL', setting);
    expect(surveyFormUrl('treats_skills')).toBe(DEFAULT_SURVEY_FORMS.treats_skills);
  },
);
