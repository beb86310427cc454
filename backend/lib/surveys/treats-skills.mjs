/**
 * The Treats & Skills survey of one account: the completed skill uses the
 * interface reported, when the account qualified and when it answered.
 *
 * This service does not teach skills; it knows only the uses it is told about.
 * The first skill an account used counts as its onboarding skill, every other
 * skill it used as learned outside the onboarding, and two uses qualify it.
 *
 * @typedef {{intentId: string, petId: string, skillId: string}} SkillUse
 * @typedef {{uses: SkillUse[], qualifiedAt: string | null, submittedAt: string | null}} TreatsSkillsSurvey
 */

export const UUID_PATTERN = '^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$';
const uuid = new RegExp(UUID_PATTERN);

export const QUALIFYING_USES = 2;

/** @returns {TreatsSkillsSurvey} */
export function emptySurvey() {
  return { uses: [], qualifiedAt: null, submittedAt: null };
}

/**
 * The answer of the eligibility endpoints, with exactly these fields.
 * @param {TreatsSkillsSurvey} survey
 */
export function eligibilityOf(survey) {
  const skills = new Set(survey.uses.map((use) => use.skillId));
  return {
    eligible: survey.qualifiedAt !== null && survey.submittedAt === null,
    qualifiedAt: survey.qualifiedAt,
    submittedAt: survey.submittedAt,
    onboardingCompleted: survey.uses.length > 0,
    learnedNonOnboardingSkillCount: Math.max(0, skills.size - 1),
    completedSkillUseCount: survey.uses.length,
  };
}

/**
 * The survey with one more use; a use already counted (the same intent) is
 * counted once, so a retried report changes nothing.
 * @param {TreatsSkillsSurvey} survey @param {SkillUse} use @param {number} now
 * @returns {TreatsSkillsSurvey}
 */
export function withSkillUse(survey, use, now) {
  if (survey.uses.some((known) => known.intentId.toLowerCase() === use.intentId.toLowerCase())) return survey;
  const uses = [...survey.uses, use];
  const qualifies = survey.qualifiedAt === null && uses.length >= QUALIFYING_USES;
  return { ...survey, uses, qualifiedAt: qualifies ? new Date(now).toISOString() : survey.qualifiedAt };
}

/**
 * The survey answered; the first answer's time is kept.
 * @param {TreatsSkillsSurvey} survey @param {number} now
 * @returns {TreatsSkillsSurvey}
 */
export function withSubmission(survey, now) {
  return survey.submittedAt !== null ? survey : { ...survey, submittedAt: new Date(now).toISOString() };
}

/**
 * A POST body: {"action": "record-skill-use", intentId, petId, skillId} with
 * UUIDs and a skill id, or {"action": "submit"}; nothing else.
 * @param {unknown} body
 * @returns {{action: 'submit'} | ({action: 'record-skill-use'} & SkillUse) | {issues: {path: string[], message: string}[]}}
 */
export function readChange(body) {
  if (!isObject(body)) return { issues: [{ path: [], message: 'must be object' }] };
  const { action } = body;
  if (action === 'submit') {
    const extra = Object.keys(body).filter((key) => key !== 'action');
    return extra.length === 0
      ? { action }
      : { issues: extra.map((key) => ({ path: [key], message: 'must NOT have additional properties' })) };
  }
  if (action !== 'record-skill-use') {
    return { issues: [{ path: ['action'], message: 'must be "record-skill-use" or "submit"' }] };
  }
  /** @type {{path: string[], message: string}[]} */
  const issues = [];
  for (const key of Object.keys(body)) {
    if (!['action', 'intentId', 'petId', 'skillId'].includes(key)) {
      issues.push({ path: [key], message: 'must NOT have additional properties' });
    }
  }
  for (const key of ['intentId', 'petId']) {
    if (typeof body[key] !== 'string' || !uuid.test(body[key])) issues.push({ path: [key], message: 'must be a UUID' });
  }
  if (typeof body.skillId !== 'string' || body.skillId.trim() === '') {
    issues.push({ path: ['skillId'], message: 'must be a non-empty string' });
  }
  if (issues.length > 0) return { issues };
  return {
    action,
    intentId: /** @type {string} */ (body.intentId),
    petId: /** @type {string} */ (body.petId),
    skillId: /** @type {string} */ (body.skillId),
  };
}

/**
 * A survey read from the data file, or a text saying what is wrong with it.
 * @param {unknown} value
 * @returns {TreatsSkillsSurvey | string}
 */
export function readStoredSurvey(value) {
  if (!isObject(value) || !Array.isArray(value.uses)) return 'expected an object with "uses"';
  for (const [index, use] of value.uses.entries()) {
    if (!isObject(use) || 'action' in use || 'issues' in readChange({ ...use, action: 'record-skill-use' })) {
      return `use ${index} is malformed`;
    }
  }
  for (const key of ['qualifiedAt', 'submittedAt']) {
    const time = value[key];
    if (time !== null && (typeof time !== 'string' || Number.isNaN(Date.parse(time)))) return `"${key}" is malformed`;
  }
  const uses = value.uses.map((/** @type {SkillUse} */ use) => ({ intentId: use.intentId, petId: use.petId, skillId: use.skillId }));
  return {
    uses,
    qualifiedAt: /** @type {string | null} */ (value.qualifiedAt),
    submittedAt: /** @type {string | null} */ (value.submittedAt),
  };
}

/** @param {unknown} value @returns {value is Record<string, any>} */
function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
