import { randomUUID } from 'node:crypto';
import { sendDocument } from '../conditional.mjs';
import { sendError } from '../errors.mjs';
import { readPetList } from '../pet-record.mjs';
import { RESIDENT_ID_PATTERN } from '../adoption/resident-ids.mjs';
import { isCalendarDate, isPetName } from './adoption.mjs';

const MAX_AGE_YEARS = 50;

const newPetRequest = {
  type: 'object',
  additionalProperties: false,
  properties: {
    name: { type: 'string' },
    species: { enum: ['cat', 'dog'] },
    ageYears: { type: 'integer', minimum: 0, maximum: MAX_AGE_YEARS },
    sex: { enum: ['boy', 'girl'] },
    residentId: { type: 'string', pattern: RESIDENT_ID_PATTERN },
    moveInDate: { type: 'string', pattern: '^\\d{4}-\\d{2}-\\d{2}$' },
  },
  required: ['name', 'residentId', 'moveInDate'],
};

const petUpdate = {
  type: 'object',
  additionalProperties: false,
  properties: { name: { type: 'string' } },
  required: ['name'],
};

/**
 * GET /api/pets: the signed-in account's pets, {"pets": [...]} in the account's
 * order; a new account has none. POST /api/pets: the account's own pet from a
 * move-in registration. PATCH /api/pets/:id renames one; DELETE /api/pets/:id
 * removes it from the account.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: import('../store.mjs').Store, requireAccount: import('fastify').preHandlerAsyncHookHandler, now?: () => number}} deps
 */
export function petRoutes(app, { store, requireAccount, now = Date.now }) {
  app.get('/api/pets', { preHandler: requireAccount }, (request, reply) =>
    sendDocument(request, reply, { pets: store.petsOf(/** @type {string} */ (request.accountUid)) }),
  );

  app.post('/api/pets', { preHandler: requireAccount, schema: { body: newPetRequest } }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const body = /** @type {{name: string, species?: string, ageYears?: number, sex?: string, residentId: string, moveInDate: string}} */ (request.body);
    const name = body.name.trim();
    const issues = [];
    if (!isPetName(name)) issues.push({ path: ['name'], message: 'must have 1 to 20 characters and no emoji' });
    if (!isCalendarDate(body.moveInDate)) issues.push({ path: ['moveInDate'], message: 'must be a calendar date' });
    if (issues.length > 0) return sendError(reply, 400, 'Invalid request', { code: 'invalid_request', issues });

    const pets = store.petsOf(uid);
    // A registration sent again (a retry after a failed step) answers the pet it made.
    const registered = pets.find((pet) => pet.source === 'user' && pet.residentId === body.residentId);
    if (registered !== undefined) return { pet: registered };
    if (store.residentIds.reservedFor(uid, 'move-in') !== body.residentId) {
      return sendError(reply, 409, 'resident id unavailable', { code: 'resident_id_unavailable' });
    }
    const read = readPetList([{
      serverId: randomUUID(),
      name,
      species: body.species ?? 'cat',
      ageYears: body.ageYears ?? null,
      sex: body.sex ?? null,
      source: 'user',
      residentId: body.residentId,
      moveInDate: body.moveInDate,
    }], new Date(now()));
    if ('issues' in read) throw new Error(`new pet is malformed: ${JSON.stringify(read.issues)}`);
    const [pet] = read.pets;
    // Nothing is awaited between the reservation check and this write, so one registration
    // cannot make two pets.
    const saved = store.setPets(uid, [...pets, pet]);
    store.residentIds.release(uid, 'move-in');
    await saved;
    return reply.code(201).send({ pet });
  });

  app.patch('/api/pets/:id', { preHandler: requireAccount, schema: { body: petUpdate } }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const { id } = /** @type {{id: string}} */ (request.params);
    const name = /** @type {{name: string}} */ (request.body).name.trim();
    if (!isPetName(name)) {
      return sendError(reply, 400, 'Invalid request', {
        code: 'invalid_request', issues: [{ path: ['name'], message: 'must have 1 to 20 characters and no emoji' }],
      });
    }
    const pets = store.petsOf(uid);
    const pet = pets.find((candidate) => candidate.serverId === id);
    if (pet === undefined) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
    const renamed = { ...pet, name, updatedAt: new Date(now()).toISOString() };
    await store.setPets(uid, pets.map((candidate) => (candidate === pet ? renamed : candidate)));
    return { pet: renamed };
  });

  app.delete('/api/pets/:id', { preHandler: requireAccount }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const { id } = /** @type {{id: string}} */ (request.params);
    const pets = store.petsOf(uid);
    if (!pets.some((pet) => pet.serverId === id)) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
    await store.setPets(uid, pets.filter((pet) => pet.serverId !== id));
    return { deleted: true };
  });
}
