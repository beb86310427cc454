// The checks an operation passes before the reminders API applies it. Every object is closed;
// the first failed check names the problem, and the route answers 400 with that text.

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:Z|[+-](\d{2}):(\d{2}))$/;
const SOURCE_KINDS = new Set(['quick_create', 'ask', 'provider', 'other']);
const ACTOR_KINDS = new Set(['user', 'ai', 'system']);
const MAX_REF_LENGTH = 512;

/** Keys of each kind's record besides `kind`: [required, optional]. */
const FIELDS = {
  create: [['operationId', 'reminderId', 'actor', 'content', 'triggerAt', 'source'], ['acknowledgeOnCreate']],
  edit: [['operationId', 'reminderId', 'actor'], ['content', 'triggerAt']],
  acknowledge: [['operationId', 'reminderId', 'actor', 'baseScheduleGeneration'], []],
  snooze: [['operationId', 'reminderId', 'actor', 'baseScheduleGeneration', 'triggerAt'], []],
  delete: [['operationId', 'reminderId', 'actor'], []],
};

export class OperationProblem extends Error {}

/** @param {unknown} value @returns {value is Record<string, unknown>} */
function isRecord(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** @param {string} message @returns {never} */
function refuse(message) {
  throw new OperationProblem(message);
}

/** @param {Record<string, unknown>} record @param {string[]} allowed @param {string} where */
function closed(record, allowed, where) {
  const extra = Object.keys(record).find((key) => !allowed.includes(key));
  if (extra !== undefined) refuse(`unknown field ${extra} in ${where}`);
}

/** @param {unknown} value @param {string} name */
function uuid(value, name) {
  if (typeof value !== 'string' || !UUID.test(value)) refuse(`${name} must be a UUID`);
}

/** A real calendar date-time with Z or a numeric offset. @param {unknown} value */
export function isDateTime(value) {
  const match = typeof value === 'string' ? DATE_TIME.exec(value) : null;
  if (match === null) return false;
  const [year, month, day, hour, minute, second, offsetHour, offsetMinute] = match.slice(1).map((field) => Number(field ?? 0));
  // Date.UTC rolls 30 February over to March: the day must survive the round trip.
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day
    && hour < 24 && minute < 60 && second < 61 && offsetHour < 24 && offsetMinute < 60;
}

/** @param {unknown} value @param {string} name */
function dateTime(value, name) {
  if (!isDateTime(value)) refuse(`invalid ${name}`);
}

/** Trimmed text of 1 to 512 characters, or null. @param {unknown} value @param {string} name */
function reference(value, name) {
  if (value === null) return;
  if (typeof value !== 'string' || value.trim() === '' || value.trim() !== value || value.length > MAX_REF_LENGTH) {
    refuse(`${name} must contain between 1 and ${MAX_REF_LENGTH} characters`);
  }
}

/** @param {unknown} value @param {string} name */
function generation(value, name) {
  if (!Number.isSafeInteger(value) || /** @type {number} */ (value) < 1) refuse(`${name} must be positive`);
}

/** @param {unknown} value */
function content(value) {
  if (typeof value !== 'string' || value.trim() === '') refuse('reminder content is required');
}

/** @param {unknown} actor */
function checkActor(actor) {
  if (!isRecord(actor)) refuse('actor must be an object');
  closed(actor, ['kind', 'actorRef'], 'actor');
  if (!Object.hasOwn(actor, 'actorRef')) refuse('missing field actorRef');
  if (typeof actor.kind !== 'string' || !ACTOR_KINDS.has(actor.kind)) refuse('unsupported reminder modification actor kind');
  reference(actor.actorRef, 'actorRef');
}

/** @param {unknown} source */
function checkSource(source) {
  if (!isRecord(source)) refuse('source must be an object');
  closed(source, ['kind', 'sourceRef', 'originPetId'], 'source');
  if (typeof source.kind !== 'string' || !SOURCE_KINDS.has(source.kind)) refuse('unsupported reminder source kind');
  reference(source.sourceRef ?? null, 'sourceRef');
  if (source.originPetId !== undefined && source.originPetId !== null) uuid(source.originPetId, 'originPetId');
}

/**
 * The operation as sent, checked; throws an OperationProblem with the first problem.
 * @param {unknown} body
 * @returns {Record<string, unknown> & {kind: keyof typeof FIELDS, operationId: string, reminderId: string}}
 */
export function checkOperation(body) {
  if (!isRecord(body)) refuse('operation must be an object');
  const kind = body.kind;
  if (typeof kind !== 'string' || !Object.hasOwn(FIELDS, kind)) refuse('unknown operation kind');
  const [required, optional] = FIELDS[/** @type {keyof typeof FIELDS} */ (kind)];
  closed(body, ['kind', ...required, ...optional], `${kind} operation`);
  const missing = required.find((key) => !Object.hasOwn(body, key));
  if (missing !== undefined) refuse(`missing field ${missing}`);
  uuid(body.operationId, 'operationId');
  uuid(body.reminderId, 'reminderId');
  checkActor(body.actor);
  switch (kind) {
    case 'create':
      content(body.content);
      dateTime(body.triggerAt, 'triggerAt');
      checkSource(body.source);
      if (body.acknowledgeOnCreate !== undefined && typeof body.acknowledgeOnCreate !== 'boolean') {
        refuse('acknowledgeOnCreate must be a boolean');
      }
      break;
    case 'edit':
      if (body.content !== undefined) content(body.content);
      if (body.content === undefined && body.triggerAt === undefined) refuse('edit must change content or triggerAt');
      if (body.triggerAt !== undefined) dateTime(body.triggerAt, 'triggerAt');
      break;
    case 'acknowledge':
      generation(body.baseScheduleGeneration, 'baseScheduleGeneration');
      break;
    case 'snooze':
      generation(body.baseScheduleGeneration, 'baseScheduleGeneration');
      dateTime(body.triggerAt, 'triggerAt');
      break;
    default:
      break;
  }
  return /** @type {any} */ (body);
}
