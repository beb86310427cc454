/**
 * A pet as the pet list describes it: the fifteen keys, in this order, that the
 * interface turns into the native side's cached server pet. Values are kept as
 * given (no trimming or mapping) so the interface's own normalisation can be
 * exercised; only the JSON types are checked.
 */

/** @typedef {import('./errors.mjs').Issue} Issue */

/** @type {[string, 'id' | 'text' | 'optionalText' | 'optionalInteger' | 'textList' | 'stamp' | 'source'][]} */
const FIELDS = [
  ['serverId', 'id'],
  ['name', 'text'],
  ['species', 'optionalText'],
  ['breed', 'optionalText'],
  ['ageYears', 'optionalInteger'],
  ['sex', 'optionalText'],
  ['updatedAt', 'stamp'],
  ['generationStatus', 'optionalText'],
  ['source', 'source'],
  ['companionId', 'optionalText'],
  ['residentId', 'optionalText'],
  ['moveInDate', 'optionalText'],
  ['displayImageUrl', 'optionalText'],
  ['homeDenImageUrl', 'optionalText'],
  ['referenceImageUrls', 'textList'],
];

const KNOWN_KEYS = new Set(FIELDS.map(([key]) => key));

/**
 * Reads a list of pets, filling missing keys (absent optional values are null,
 * a missing "updatedAt" is stamped with `now`).
 * @param {unknown} input
 * @param {Date} now
 * @returns {{pets: Record<string, unknown>[]} | {issues: Issue[]}}
 */
export function readPetList(input, now) {
  if (!Array.isArray(input)) return { issues: [{ path: [], message: 'must be an array of pets' }] };
  /** @type {Issue[]} */
  const issues = [];
  const pets = input.map((pet, index) => readPet(pet, now, [index], issues));
  return issues.length > 0 ? { issues } : { pets };
}

/**
 * @param {unknown} input @param {Date} now @param {(string | number)[]} path @param {Issue[]} issues
 */
function readPet(input, now, path, issues) {
  if (typeof input !== 'object' || input === null || Array.isArray(input)) {
    issues.push({ path, message: 'must be an object' });
    return {};
  }
  const given = /** @type {Record<string, unknown>} */ (input);
  for (const key of Object.keys(given)) {
    if (!KNOWN_KEYS.has(key)) issues.push({ path: [...path, key], message: 'is not a pet key' });
  }
  /** @type {Record<string, unknown>} */
  const pet = {};
  for (const [key, kind] of FIELDS) {
    const value = Object.hasOwn(given, key) ? given[key] : undefined;
    const problem = checkValue(kind, value);
    if (problem) issues.push({ path: [...path, key], message: problem });
    pet[key] = value === undefined ? defaultValue(kind, now) : value;
  }
  return pet;
}

/** @param {string} kind @param {unknown} value @returns {string | undefined} */
function checkValue(kind, value) {
  switch (kind) {
    case 'id':
      return typeof value === 'string' && value.length > 0 ? undefined : 'must be a non-empty text';
    case 'text':
    case 'stamp':
    case 'source':
      return value === undefined || typeof value === 'string' ? undefined : 'must be a text';
    case 'optionalText':
      return value == null || typeof value === 'string' ? undefined : 'must be a text or null';
    case 'optionalInteger':
      return value == null || Number.isSafeInteger(value) ? undefined : 'must be an integer or null';
    case 'textList':
      return value === undefined || (Array.isArray(value) && value.every((v) => typeof v === 'string'))
        ? undefined
        : 'must be a list of texts';
    default:
      return `unknown field kind ${kind}`;
  }
}

/** @param {string} kind @param {Date} now */
function defaultValue(kind, now) {
  switch (kind) {
    case 'text':
      return '';
    case 'stamp':
      return now.toISOString();
    case 'source':
      return 'user';
    case 'textList':
      return [];
    default:
      return null;
  }
}
