import { randomUUID } from 'node:crypto';
import { sendError } from '../errors.mjs';
import { readPetList } from '../pet-record.mjs';
import { RESIDENT_ID_PATTERN } from '../adoption/resident-ids.mjs';
import { CATALOGUE, catalogEntry, displayImageUrl, findCompanion } from '../adoption/companions.mjs';
import { originOf } from '../request-origin.mjs';

const DATE_PATTERN = '^\\d{4}-\\d{2}-\\d{2}$';
const UUID_PATTERN = '^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$';

const date = { type: 'string', pattern: DATE_PATTERN };
const companionId = { type: 'string', minLength: 1 };
const closed = (properties, required) => ({ type: 'object', additionalProperties: false, properties, required });

const MAX_NAME_LENGTH = 20;
const EMOJI = /\p{Extended_Pictographic}|\p{Regional_Indicator}/u;

/**
 * The adoption catalogue, the certificate that reserves a resident ID for a
 * companion, the adoption that turns it into the account's pet, and the
 * move-in registration of an invited pet.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: import('../store.mjs').Store, requireAccount: import('fastify').preHandlerAsyncHookHandler, now: () => number}} deps
 */
export function adoptionRoutes(app, { store, requireAccount, now }) {
  /** Signed out, the catalogue is public; a token that is sent must still be valid. */
  /** @type {import('fastify').preHandlerAsyncHookHandler} */
  async function optionalAccount(request, reply) {
    if ((request.headers.authorization ?? '').trim() === '') return undefined;
    return requireAccount.call(this, request, reply);
  }

  app.get('/api/adoption/companions', { preHandler: optionalAccount }, async (request, reply) => {
    const uid = request.accountUid;
    // The answer differs per account.
    reply.header('Cache-Control', 'no-store');
    return {
      companions: CATALOGUE.map((companion) => catalogEntry(companion, originOf(request))),
      viewer: { adoptedCompanionIds: uid === null ? [] : adoptedCompanionIds(store.petsOf(uid)) },
    };
  });

  app.post('/api/adoption/certificate', {
    preHandler: requireAccount,
    schema: { body: closed({ companionId, moveInDate: date }, ['companionId', 'moveInDate']) },
  }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const body = /** @type {{companionId: string, moveInDate: string}} */ (request.body);
    if (!isCalendarDate(body.moveInDate)) return refuseDate(reply);
    const companion = findCompanion(body.companionId);
    if (companion === undefined) return sendError(reply, 404, 'Companion not found', { code: 'companion_not_found' });
    if (adoptedPet(store.petsOf(uid), companion.id) !== undefined) {
      return sendError(reply, 409, 'Companion already adopted', { code: 'already_adopted' });
    }
    const residentId = store.residentIds.reserve(uid, `companion:${companion.id}`, now(), (id) => store.residentIdInUse(id));
    return { companionId: companion.id, residentId, moveInDate: body.moveInDate };
  });

  app.post('/api/adoption/adopt', {
    preHandler: requireAccount,
    schema: {
      body: closed({
        companionId,
        name: { type: 'string' },
        residentId: { type: 'string', pattern: RESIDENT_ID_PATTERN },
        moveInDate: date,
      }, ['companionId', 'name', 'residentId', 'moveInDate']),
    },
  }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const body = /** @type {{companionId: string, name: string, residentId: string, moveInDate: string}} */ (request.body);
    if (!isCalendarDate(body.moveInDate)) return refuseDate(reply);
    const name = body.name.trim();
    if (!isPetName(name)) {
      return sendError(reply, 400, 'Invalid request', {
        code: 'invalid_request',
        issues: [{ path: ['name'], message: `must have 1 to ${MAX_NAME_LENGTH} characters and no emoji` }],
      });
    }
    const companion = findCompanion(body.companionId);
    if (companion === undefined) return sendError(reply, 404, 'Companion not found', { code: 'companion_not_found' });

    const pets = store.petsOf(uid);
    const adopted = adoptedPet(pets, companion.id);
    if (adopted !== undefined) {
      // A retry of an adoption that went through answers the same pet.
      if (adopted.residentId === body.residentId) return adoptionAnswer(adopted);
      return sendError(reply, 409, 'Companion already adopted', { code: 'already_adopted' });
    }
    const purpose = `companion:${companion.id}`;
    if (store.residentIds.reservedFor(uid, purpose) !== body.residentId) {
      return sendError(reply, 409, 'resident id unavailable', { code: 'resident_id_unavailable' });
    }

    const read = readPetList([{
      serverId: randomUUID(),
      name,
      species: companion.species,
      breed: companion.breed,
      ageYears: companion.ageYears,
      sex: companion.gender,
      generationStatus: 'ready',
      source: 'adopted',
      companionId: companion.id,
      residentId: body.residentId,
      moveInDate: body.moveInDate,
      displayImageUrl: displayImageUrl(companion, originOf(request)),
    }], new Date(now()));
    if ('issues' in read) throw new Error(`adopted pet is malformed: ${JSON.stringify(read.issues)}`);
    const [pet] = read.pets;
    // Nothing is awaited between the check above and this write, so two
    // concurrent adoptions of one companion cannot both pass it.
    const saved = store.setPets(uid, [...pets, pet]);
    store.residentIds.release(uid, purpose);
    await saved;
    return adoptionAnswer(pet);
  });

  app.post('/api/move-in-registrations', {
    preHandler: requireAccount,
    schema: {
      body: closed({ moveInDate: date, petId: { type: 'string', pattern: UUID_PATTERN } }, ['moveInDate']),
    },
  }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const body = /** @type {{moveInDate: string, petId?: string}} */ (request.body);
    if (!isCalendarDate(body.moveInDate)) return refuseDate(reply);
    if (body.petId === undefined) {
      const residentId = store.residentIds.reserve(uid, 'move-in', now(), (id) => store.residentIdInUse(id));
      return { residentId, moveInDate: body.moveInDate };
    }
    const petId = body.petId.toLowerCase();
    const pet = store.petsOf(uid).find((candidate) => String(candidate.serverId).toLowerCase() === petId);
    if (pet === undefined) return sendError(reply, 404, 'Pet not found', { code: 'pet_not_found' });
    // A pet that is already registered keeps its resident ID and move-in date.
    if (typeof pet.residentId === 'string' && new RegExp(RESIDENT_ID_PATTERN).test(pet.residentId)) {
      const moveInDate = typeof pet.moveInDate === 'string' && isCalendarDate(pet.moveInDate) ? pet.moveInDate : body.moveInDate;
      return { residentId: pet.residentId, moveInDate };
    }
    const residentId = store.residentIds.reserve(uid, `move-in:${petId}`, now(), (id) => store.residentIdInUse(id));
    return { residentId, moveInDate: body.moveInDate };
  });
}

/** @param {Record<string, unknown>[]} pets */
function adoptedCompanionIds(pets) {
  /** @type {string[]} */
  const ids = [];
  for (const pet of pets) {
    const id = pet.source === 'adopted' && typeof pet.companionId === 'string' ? pet.companionId.trim() : '';
    if (id !== '' && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

/** @param {Record<string, unknown>[]} pets @param {string} id */
function adoptedPet(pets, id) {
  return pets.find((pet) => pet.source === 'adopted' && typeof pet.companionId === 'string' && pet.companionId.trim() === id);
}

/** @param {Record<string, unknown>} pet */
function adoptionAnswer(pet) {
  return {
    petId: pet.serverId,
    companionId: pet.companionId,
    name: pet.name,
    residentId: pet.residentId,
    moveInDate: pet.moveInDate,
    source: 'adopted',
  };
}

/** 1 to 20 code points once trimmed, no emoji (the interface's own rule). @param {string} name */
export function isPetName(name) {
  const length = [...name].length;
  return length >= 1 && length <= MAX_NAME_LENGTH && !EMOJI.test(name);
}

/** A YYYY-MM-DD text that names a real day ("2026-02-30" does not). @param {string} text */
export function isCalendarDate(text) {
  const [year, month, day] = text.split('-').map(Number);
  const parsed = new Date(0);
  // setUTCFullYear, unlike Date.UTC, keeps the years 0 to 99 as written.
  parsed.setUTCFullYear(year, month - 1, day);
  return parsed.getUTCFullYear() === year && parsed.getUTCMonth() === month - 1 && parsed.getUTCDate() === day;
}

/** @param {import('fastify').FastifyReply} reply */
function refuseDate(reply) {
  return sendError(reply, 400, 'Invalid request', {
    code: 'invalid_request',
    issues: [{ path: ['moveInDate'], message: 'must be a calendar date' }],
  });
}
