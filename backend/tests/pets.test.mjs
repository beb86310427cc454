import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const pets = `${url}/api/pets`;
const moveIn = `${url}/api/move-in-registrations`;
const TODAY = '2026-12-16';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** A fresh account with the resident ID its move-in registration reserved. @param {string} uid */
async function registered(uid) {
  const token = await issueToken(url, uid);
  const answer = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY } });
  assert.equal(answer.status, 200, answer.text);
  return { token, residentId: /** @type {string} */ (answer.json.residentId) };
}

describe('creating the account\'s own pet', () => {
  test('a registration becomes a user pet in the account\'s list, and sending it again answers the same pet', async () => {
    const { token, residentId } = await registered('creator-1');
    const body = { name: '  Kumo ', ageYears: 3, sex: 'boy', residentId, moveInDate: TODAY };
    const created = await call(pets, { method: 'POST', token, body });
    assert.equal(created.status, 201, created.text);
    const { pet } = created.json;
    assert.match(pet.serverId, UUID);
    assert.deepEqual(
      Object.keys(pet),
      ['serverId', 'name', 'species', 'breed', 'ageYears', 'sex', 'updatedAt', 'generationStatus', 'source',
        'companionId', 'residentId', 'moveInDate', 'displayImageUrl', 'homeDenImageUrl', 'referenceImageUrls'],
    );
    assert.deepEqual(
      [pet.name, pet.species, pet.ageYears, pet.sex, pet.source, pet.residentId, pet.moveInDate, pet.generationStatus],
      ['Kumo', 'cat', 3, 'boy', 'user', residentId, TODAY, null],
    );
    assert.ok(!Number.isNaN(Date.parse(pet.updatedAt)), pet.updatedAt);

    const listed = await call(pets, { token });
    assert.deepEqual(listed.json.pets, [pet]);

    const again = await call(pets, { method: 'POST', token, body: { ...body, name: 'Other' } });
    assert.equal(again.status, 200, again.text);
    assert.deepEqual(again.json.pet, pet);
    assert.equal((await call(pets, { token })).json.pets.length, 1);

    // The reservation is used up: the next registration gets another resident ID.
    const next = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY } });
    assert.notEqual(next.json.residentId, residentId);
  });

  test('a given species and a missing age and sex are kept as sent', async () => {
    const { token, residentId } = await registered('creator-2');
    const created = await call(pets, { method: 'POST', token, body: { name: 'Bo', species: 'dog', residentId, moveInDate: TODAY } });
    assert.equal(created.status, 201, created.text);
    assert.deepEqual([created.json.pet.species, created.json.pet.ageYears, created.json.pet.sex], ['dog', null, null]);
  });

  test('a resident ID the account did not reserve is refused, and nothing is added', async () => {
    const { token } = await registered('creator-3');
    const other = await registered('creator-4');
    const answer = await call(pets, {
      method: 'POST', token, body: { name: 'Kumo', residentId: other.residentId, moveInDate: TODAY },
    });
    assert.equal(answer.status, 409, answer.text);
    assert.equal(answer.json.error.code, 'resident_id_unavailable');
    assert.deepEqual((await call(pets, { token })).json.pets, []);
  });

  test('malformed bodies are refused with the field named', async () => {
    const { token, residentId } = await registered('creator-5');
    const valid = { name: 'Kumo', residentId, moveInDate: TODAY };
    const cases = [
      [{ ...valid, name: '   ' }, 'name'],
      [{ ...valid, name: 'A name that is far too long' }, 'name'],
      [{ ...valid, moveInDate: '2026-02-30' }, 'moveInDate'],
      [{ ...valid, moveInDate: '16.12.2026' }, 'moveInDate'],
      [{ ...valid, residentId: 'CV-1' }, 'residentId'],
      [{ ...valid, ageYears: 51 }, 'ageYears'],
      [{ ...valid, ageYears: 2.5 }, 'ageYears'],
      [{ ...valid, sex: 'male' }, 'sex'],
      [{ ...valid, species: 'bird' }, 'species'],
      [{ ...valid, source: 'adopted' }, 'source'],
      [{ name: 'Kumo', moveInDate: TODAY }, 'residentId'],
    ];
    for (const [body, field] of cases) {
      const answer = await call(pets, { method: 'POST', token, body });
      assert.equal(answer.status, 400, `${JSON.stringify(body)}: ${answer.text}`);
      assert.ok(
        JSON.stringify(answer.json.error.issues).includes(field),
        `${JSON.stringify(body)} names ${field}: ${answer.text}`,
      );
    }
    assert.deepEqual((await call(pets, { token })).json.pets, []);
  });

  test('needs an account', async () => {
    const answer = await call(pets, { method: 'POST', body: { name: 'Kumo', residentId: 'CV-26-AAAAAA', moveInDate: TODAY } });
    assert.equal(answer.status, 401, answer.text);
  });
});

describe('renaming and deleting an account pet', () => {
  /** An account with one registered pet. @param {string} uid */
  async function withPet(uid) {
    const { token, residentId } = await registered(uid);
    const created = await call(pets, { method: 'POST', token, body: { name: 'Kumo', residentId, moveInDate: TODAY } });
    assert.equal(created.status, 201, created.text);
    return { token, pet: created.json.pet };
  }

  test('a rename is trimmed, stamped and listed; a bad or missing pet is refused', async () => {
    const { token, pet } = await withPet('renamer-1');
    const renamed = await call(`${pets}/${pet.serverId}`, { method: 'PATCH', token, body: { name: ' Sora ' } });
    assert.equal(renamed.status, 200, renamed.text);
    assert.equal(renamed.json.pet.name, 'Sora');
    assert.ok(renamed.json.pet.updatedAt >= pet.updatedAt);
    assert.deepEqual((await call(pets, { token })).json.pets, [renamed.json.pet]);

    const cases = [
      [`${pets}/${pet.serverId}`, { name: '' }, 400],
      [`${pets}/${pet.serverId}`, { name: 'Sora', species: 'dog' }, 400],
      [`${pets}/no-such-pet`, { name: 'Sora' }, 404],
    ];
    for (const [url, body, status] of cases) {
      const answer = await call(url, { method: 'PATCH', token, body });
      assert.equal(answer.status, status, `${JSON.stringify(body)}: ${answer.text}`);
    }
    // Another account's pet is not found for this one.
    const other = await issueToken(url, 'renamer-2');
    assert.equal((await call(`${pets}/${pet.serverId}`, { method: 'PATCH', token: other, body: { name: 'X' } })).status, 404);
    assert.equal((await call(pets, { token })).json.pets[0].name, 'Sora');
  });

  test('a deleted pet leaves the account\'s list, once', async () => {
    const { token, pet } = await withPet('deleter-1');
    const deleted = await call(`${pets}/${pet.serverId}`, { method: 'DELETE', token });
    assert.equal(deleted.status, 200, deleted.text);
    assert.deepEqual(deleted.json, { deleted: true });
    assert.deepEqual((await call(pets, { token })).json.pets, []);
    const again = await call(`${pets}/${pet.serverId}`, { method: 'DELETE', token });
    assert.equal(again.status, 404, again.text);
    assert.equal(again.json.error.code, 'not_found');
    assert.equal((await call(`${pets}/${pet.serverId}`, { method: 'DELETE' })).status, 401);
  });
});
