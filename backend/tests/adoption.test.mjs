import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { call, issueToken, putPets, startTestServer } from './support.mjs';
import { isCalendarDate, isPetName } from '../lib/routes/adoption.mjs';
import { ResidentIdReservations } from '../lib/adoption/resident-ids.mjs';

const { url } = await startTestServer();
const catalog = `${url}/api/adoption/companions`;
const certificate = `${url}/api/adoption/certificate`;
const adopt = `${url}/api/adoption/adopt`;
const moveIn = `${url}/api/move-in-registrations`;

const RESIDENT_ID = /^CV-(?:\d{2}-[A-Z0-9]{6}|\d{6}-\d{3,})$/;
const MOCHI = 'abe495c2-2a5f-4528-a2ef-6a1d7e242650';
const PAPI = '0440456d-7e77-4441-8afb-9d45a9bcc141';
// The companion this service adds beyond the built-in twenty.
const PIP = 'c7a1e0d4-5b36-4f2a-9e81-3d6f0b2a7c55';
const MEDIA = new URL('../../resources/frontend-assets/', import.meta.url);
const RESOURCES = new URL('../../resources/', import.meta.url);
const TODAY = '2026-12-16';

/** @param {string} token @param {string} companionId */
async function prepare(token, companionId, moveInDate = TODAY) {
  const answer = await call(certificate, { method: 'POST', token, body: { companionId, moveInDate } });
  assert.equal(answer.status, 200, answer.text);
  return answer.json;
}

/** @param {unknown} value */
const isText = (value) => typeof value === 'string' && value.length > 0;

describe('the adoption catalogue', () => {
  test('signed out: twenty-one companions in the checked format, none adopted, never cached', async () => {
    const answer = await call(catalog);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('cache-control'), 'no-store');
    const { companions, viewer } = answer.json;
    assert.deepEqual(viewer, { adoptedCompanionIds: [] });
    assert.equal(companions.length, 21);
    assert.equal(new Set(companions.map((/** @type {any} */ c) => c.id)).size, 21, 'ids are unique');
    assert.deepEqual(companions.map((/** @type {any} */ c) => c.sceneSlot).sort((a, b) => a - b), [...Array(21).keys()]);
    for (const c of companions) {
      for (const key of ['id', 'name', 'gender', 'age', 'breed', 'nickname', 'story', 'standingPoseUrl']) {
        assert.ok(isText(c[key]), `${c.name}.${key}`);
      }
      assert.ok(['boy', 'girl'].includes(c.gender), c.name);
      assert.ok(['cat', 'dog'].includes(c.species), c.name);
      assert.ok(Number.isInteger(c.ageYears) && c.ageYears >= 0 && c.ageYears <= 50, c.name);
      assert.equal(c.age, `${c.ageYears} ${c.ageYears === 1 ? 'year' : 'years'}`);
      assert.equal(c.generationStatus, 'ready');
      assert.equal(c.status, 'published');
      assert.deepEqual(c.adoptionPolicy, { namingMode: 'customizable' });
      assert.equal(
        c.standingPoseUrl,
        c.id === PIP ? `${url}/media/companions/${PIP}/standing.png` : `companions/${c.id}/standing.png`,
      );
    }
    const mochi = companions.find((/** @type {any} */ c) => c.id === MOCHI);
    assert.deepEqual(
      [mochi.sceneSlot, mochi.name, mochi.nickname, mochi.species, mochi.breed, mochi.gender, mochi.age],
      [2, 'Mochi', 'Daydreamer', 'cat', 'Ragdoll', 'girl', '2 years'],
    );
  });

  test('the added companion\'s picture is served here, a PNG with a transparent background', async () => {
    const { companions } = (await call(catalog)).json;
    const pip = companions.find((/** @type {any} */ c) => c.id === PIP);
    assert.deepEqual([pip.sceneSlot, pip.name, pip.species], [20, 'Pip', 'cat']);
    const answer = await fetch(pip.standingPoseUrl);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await answer.arrayBuffer());
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    // Colour type 6: RGBA.
    assert.equal(png[25], 6);
    // Its preview clip is a green-screen video served here; the built-in companions have none.
    assert.equal(pip.videos.length, 1);
    const clip = await fetch(pip.videos[0].url);
    assert.equal(clip.status, 200);
    assert.equal(clip.headers.get('content-type'), 'video/mp4');
    assert.equal(companions.filter((/** @type {any} */ c) => c.videos !== undefined).length, 1);
  });

  test('each built-in companion\'s portrait is packaged: a PNG with alpha in the resource folder', async () => {
    const companions = (await call(catalog)).json.companions.filter((/** @type {any} */ c) => c.id !== PIP);
    for (const { standingPoseUrl } of companions) {
      const png = await readFile(new URL(standingPoseUrl, RESOURCES));
      assert.equal(png.subarray(1, 4).toString(), 'PNG', standingPoseUrl);
      // Colour type 6: RGBA.
      assert.equal(png[25], 6, standingPoseUrl);
    }
  });

  test('every built-in companion\'s artwork is one of our small, self-contained SVG files', async () => {
    const companions = (await call(catalog)).json.companions.filter((/** @type {any} */ c) => c.id !== PIP);
    const drawn = new Set();
    for (const { id } of companions) {
      const standingPoseUrl = `onboarding/companions/${id}.svg`;
      const file = new URL(standingPoseUrl, MEDIA);
      const text = await readFile(file, 'utf8');
      assert.ok(Buffer.byteLength(text) < 4096, `${standingPoseUrl} is ${Buffer.byteLength(text)} bytes`);
      assert.match(text, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="[\d ]+"/);
      assert.doesNotMatch(text, /<image|href=|<script|url\((?!#)/, 'no external or embedded pictures, no scripts');
      drawn.add(text);
    }
    assert.equal(drawn.size, 20, 'each companion is drawn differently');
    const folder = await readdir(new URL('onboarding/companions/', MEDIA));
    assert.deepEqual(folder.sort(), companions.map((/** @type {any} */ c) => `${c.id}.svg`).sort(), 'no stray artwork');
    const scene = await readFile(new URL('onboarding/scene.svg', MEDIA), 'utf8');
    assert.match(scene, /viewBox="0 0 1280 832"/, 'drawn on the scene canvas');
  });

  test('signed in, the viewer lists the account\'s adopted companions only, in pet order', async () => {
    const token = await issueToken(url, 'viewer');
    await putPets(url, 'viewer', [
      { serverId: 'p1', name: 'Own', source: 'user', companionId: PAPI },
      { serverId: 'p2', name: 'Mochi', source: 'adopted', companionId: ` ${MOCHI} ` },
      { serverId: 'p3', name: 'Papi', source: 'adopted', companionId: PAPI },
      { serverId: 'p4', name: 'Blank', source: 'adopted', companionId: null },
    ]);
    const answer = await call(catalog, { token });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json.viewer, { adoptedCompanionIds: [MOCHI, PAPI] });
    assert.deepEqual((await call(catalog)).json.viewer.adoptedCompanionIds, [], 'not shown to others');
  });
});

describe('refusals without a valid token', () => {
  test('each account route refuses a missing, expired or foreign-scheme token', async () => {
    const expired = await issueToken(url, 'late', -10);
    const routes = [
      { target: certificate, body: { companionId: MOCHI, moveInDate: TODAY } },
      { target: adopt, body: { companionId: MOCHI, name: 'Mo', residentId: 'CV-26-ABCDEF', moveInDate: TODAY } },
      { target: moveIn, body: { moveInDate: TODAY } },
    ];
    for (const { target, body } of routes) {
      const missing = await call(target, { method: 'POST', body });
      assert.equal(missing.status, 401, target);
      assert.equal(missing.json.error.message, 'missing-token', target);
      assert.equal((await call(target, { method: 'POST', token: expired, body })).status, 401, target);
      const basic = await call(target, { method: 'POST', body, headers: { Authorization: 'Basic abc' } });
      assert.equal(basic.status, 401, target);
    }
  });

  test('the catalogue answers anonymously without a token, but refuses a bad one', async () => {
    const expired = await issueToken(url, 'late', -10);
    assert.equal((await call(catalog, { token: expired })).status, 401);
    assert.equal((await call(catalog, { token: 'not-a-token' })).status, 401);
  });
});

describe('request validation', () => {
  const cases = [
    { target: certificate, body: { companionId: MOCHI, moveInDate: '2026-1-05' }, path: ['moveInDate'] },
    { target: certificate, body: { companionId: MOCHI, moveInDate: '2026-02-30' }, path: ['moveInDate'] },
    { target: certificate, body: { moveInDate: TODAY }, path: ['companionId'] },
    { target: certificate, body: { companionId: '', moveInDate: TODAY }, path: ['companionId'] },
    { target: certificate, body: { companionId: MOCHI, moveInDate: TODAY, extra: 1 }, path: ['extra'] },
    { target: adopt, body: { companionId: MOCHI, name: 'Mo', residentId: 'CV-2026-ABCDEF', moveInDate: TODAY }, path: ['residentId'] },
    { target: adopt, body: { companionId: MOCHI, name: 'Mo', residentId: 'cv-26-abcdef', moveInDate: TODAY }, path: ['residentId'] },
    { target: adopt, body: { companionId: MOCHI, name: '   ', residentId: 'CV-26-ABCDEF', moveInDate: TODAY }, path: ['name'] },
    { target: adopt, body: { companionId: MOCHI, name: 'A'.repeat(21), residentId: 'CV-26-ABCDEF', moveInDate: TODAY }, path: ['name'] },
    { target: adopt, body: { companionId: MOCHI, name: 'Mo🐱', residentId: 'CV-26-ABCDEF', moveInDate: TODAY }, path: ['name'] },
    { target: adopt, body: { companionId: MOCHI, name: 7, residentId: 'CV-26-ABCDEF', moveInDate: TODAY }, path: ['name'] },
    { target: adopt, body: { companionId: MOCHI, name: 'Mo', residentId: 'CV-26-ABCDEF', moveInDate: '16/12/2026' }, path: ['moveInDate'] },
    { target: moveIn, body: {}, path: ['moveInDate'] },
    { target: moveIn, body: { moveInDate: '2025-13-01' }, path: ['moveInDate'] },
    { target: moveIn, body: { moveInDate: TODAY, petId: 'pet-1' }, path: ['petId'] },
  ];
  test('a malformed body is a 400 naming the offending field', async () => {
    const token = await issueToken(url, 'validation');
    for (const { target, body, path } of cases) {
      const answer = await call(target, { method: 'POST', token, body });
      const label = `${target.slice(url.length)} ${JSON.stringify(body)}`;
      assert.equal(answer.status, 400, label);
      assert.equal(answer.json.error.code, 'invalid_request', label);
      assert.deepEqual(answer.json.error.issues[0].path, path, label);
    }
  });

  test('name and date rules', () => {
    const names = [
      ['M', true], ['A'.repeat(20), true], ['𝒜'.repeat(20), true],
      ['', false], ['A'.repeat(21), false], ['Mo❤️', false], ['🇯🇵', false], ['Mochi 🐱', false],
    ];
    for (const [name, valid] of names) assert.equal(isPetName(/** @type {string} */ (name)), valid, String(name));
    const dates = [
      ['2026-12-16', true], ['2024-02-29', true], ['0050-06-01', true],
      ['2025-02-29', false], ['2026-04-31', false], ['2026-00-10', false], ['2026-12-00', false],
    ];
    for (const [text, valid] of dates) assert.equal(isCalendarDate(/** @type {string} */ (text)), valid, String(text));
  });
});

describe('certificates', () => {
  test('a certificate reserves one resident ID per account and companion', async () => {
    const ana = await issueToken(url, 'cert-ana');
    const ben = await issueToken(url, 'cert-ben');
    const first = await prepare(ana, MOCHI);
    assert.equal(first.companionId, MOCHI);
    assert.equal(first.moveInDate, TODAY);
    assert.match(first.residentId, RESIDENT_ID);
    assert.match(first.residentId, new RegExp(`^CV-${String(new Date().getUTCFullYear() % 100).padStart(2, '0')}-`));
    assert.deepEqual(Object.keys(first).sort(), ['companionId', 'moveInDate', 'residentId']);

    const again = await prepare(ana, MOCHI, '2026-12-17');
    assert.deepEqual(again, { ...first, moveInDate: '2026-12-17' }, 'the same ID, the date asked for');
    const other = [await prepare(ana, PAPI), await prepare(ben, MOCHI)];
    assert.equal(new Set([first.residentId, ...other.map((o) => o.residentId)]).size, 3);
  });

  test('an unknown companion is a 404', async () => {
    const token = await issueToken(url, 'cert-unknown');
    const answer = await call(certificate, { method: 'POST', token, body: { companionId: 'no-such', moveInDate: TODAY } });
    assert.equal(answer.status, 404);
    assert.equal(answer.json.error.code, 'companion_not_found');
  });
});

describe('adoption', () => {
  test('adopting makes the companion the account\'s pet, and a retry answers the same pet', async () => {
    const token = await issueToken(url, 'adopter');
    const { residentId } = await prepare(token, MOCHI);
    const body = { companionId: MOCHI, name: '  Momo  ', residentId, moveInDate: TODAY };
    const answer = await call(adopt, { method: 'POST', token, body });
    assert.equal(answer.status, 200, answer.text);
    const { petId, ...rest } = answer.json;
    assert.match(petId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(rest, { companionId: MOCHI, name: 'Momo', residentId, moveInDate: TODAY, source: 'adopted' });

    const retry = await call(adopt, { method: 'POST', token, body });
    assert.equal(retry.status, 200);
    assert.deepEqual(retry.json, answer.json);

    const { pets } = (await call(`${url}/api/pets`, { token })).json;
    assert.equal(pets.length, 1, 'adopted once');
    assert.deepEqual(
      { ...pets[0], updatedAt: undefined },
      {
        serverId: petId, name: 'Momo', species: 'cat', breed: 'Ragdoll', ageYears: 2, sex: 'girl',
        updatedAt: undefined, generationStatus: 'ready', source: 'adopted', companionId: MOCHI, residentId,
        moveInDate: TODAY, displayImageUrl: `corvel-assets://localhost/onboarding/companions/${MOCHI}.svg`,
        homeDenImageUrl: null, referenceImageUrls: [],
      },
    );
    assert.deepEqual((await call(catalog, { token })).json.viewer.adoptedCompanionIds, [MOCHI]);

    const secondCertificate = await call(certificate, { method: 'POST', token, body: { companionId: MOCHI, moveInDate: TODAY } });
    assert.equal(secondCertificate.status, 409);
    assert.equal(secondCertificate.json.error.code, 'already_adopted');
    const otherId = await call(adopt, { method: 'POST', token, body: { ...body, residentId: 'CV-26-ZZZZZZ' } });
    assert.equal(otherId.status, 409);
    assert.equal(otherId.json.error.code, 'already_adopted');
  });

  test('a resident ID not reserved for this account and companion is "resident id unavailable"', async () => {
    const ana = await issueToken(url, 'adopt-ana');
    const ben = await issueToken(url, 'adopt-ben');
    const anas = await prepare(ana, PAPI);
    const forMochi = await prepare(ben, MOCHI);
    const attempts = [
      { token: ana, body: { companionId: PAPI, residentId: 'CV-26-NEVER1' }, why: 'never issued' },
      { token: ben, body: { companionId: PAPI, residentId: anas.residentId }, why: 'issued to another account' },
      { token: ben, body: { companionId: PAPI, residentId: forMochi.residentId }, why: 'issued for another companion' },
    ];
    for (const { token, body, why } of attempts) {
      const answer = await call(adopt, { method: 'POST', token, body: { ...body, name: 'Pal', moveInDate: TODAY } });
      assert.equal(answer.status, 409, why);
      assert.deepEqual(answer.json.error, { message: 'resident id unavailable', code: 'resident_id_unavailable' }, why);
    }
    assert.deepEqual((await call(`${url}/api/pets`, { token: ben })).json.pets, [], 'nothing adopted');
  });

  test('an unknown companion is a 404 and adopts nothing', async () => {
    const token = await issueToken(url, 'adopt-unknown');
    const answer = await call(adopt, { method: 'POST', token, body: { companionId: 'no-such', name: 'Pal', residentId: 'CV-26-ABCDEF', moveInDate: TODAY } });
    assert.equal(answer.status, 404);
    assert.equal(answer.json.error.code, 'companion_not_found');
  });

  test('reset and account deletion drop the reservations', async () => {
    const token = await issueToken(url, 'forgetful');
    const reserved = await prepare(token, PAPI);
    await call(`${url}/__test/reset`, { method: 'POST' });
    const fresh = await issueToken(url, 'forgetful');
    const afterReset = await call(adopt, { method: 'POST', token: fresh, body: { companionId: PAPI, name: 'Pal', residentId: reserved.residentId, moveInDate: TODAY } });
    assert.equal(afterReset.status, 409);

    const reservedAgain = await prepare(fresh, PAPI);
    assert.equal((await call(`${url}/api/auth/me`, { method: 'DELETE', token: fresh })).status, 200);
    const next = await issueToken(url, 'forgetful');
    const afterDeletion = await call(adopt, { method: 'POST', token: next, body: { companionId: PAPI, name: 'Pal', residentId: reservedAgain.residentId, moveInDate: TODAY } });
    assert.equal(afterDeletion.status, 409);
  });
});

describe('move-in registrations', () => {
  test('a new pet gets a resident ID that stays the same while unused', async () => {
    const token = await issueToken(url, 'mover');
    const first = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY } });
    assert.equal(first.status, 200);
    assert.deepEqual(Object.keys(first.json).sort(), ['moveInDate', 'residentId']);
    assert.match(first.json.residentId, RESIDENT_ID);
    assert.equal(first.json.moveInDate, TODAY);
    const again = await call(moveIn, { method: 'POST', token, body: { moveInDate: '2026-12-17' } });
    assert.deepEqual(again.json, { residentId: first.json.residentId, moveInDate: '2026-12-17' });
    const other = await call(moveIn, { method: 'POST', token: await issueToken(url, 'mover-2'), body: { moveInDate: TODAY } });
    assert.notEqual(other.json.residentId, first.json.residentId);
  });

  test('an existing pet keeps its registration, gets one when it has none, and must be the account\'s', async () => {
    const registered = '6f1c2a4e-1b2c-4d3e-8f90-123456789abc';
    const unregistered = '7a2d3b5f-2c3d-4e4f-9a01-23456789abcd';
    await putPets(url, 'owner', [
      { serverId: registered, name: 'Kuro', residentId: 'CV-250101-042', moveInDate: '2025-01-01' },
      { serverId: unregistered, name: 'Shiro' },
    ]);
    const token = await issueToken(url, 'owner');
    const kept = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY, petId: registered.toUpperCase() } });
    assert.deepEqual(kept.json, { residentId: 'CV-250101-042', moveInDate: '2025-01-01' });

    const issued = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY, petId: unregistered } });
    assert.equal(issued.status, 200);
    assert.match(issued.json.residentId, RESIDENT_ID);
    const forNewPet = await call(moveIn, { method: 'POST', token, body: { moveInDate: TODAY } });
    assert.notEqual(forNewPet.json.residentId, issued.json.residentId, 'one reservation per pet');

    const stranger = await issueToken(url, 'stranger');
    const refused = await call(moveIn, { method: 'POST', token: stranger, body: { moveInDate: TODAY, petId: registered } });
    assert.equal(refused.status, 404);
    assert.equal(refused.json.error.code, 'pet_not_found');
  });
});

describe('resident ID reservations', () => {
  test('an ID a pet already carries, or one reserved elsewhere, is never handed out again', () => {
    const reservations = new ResidentIdReservations();
    /** @type {string[]} */
    const refused = [];
    const id = reservations.reserve('a', 'move-in', Date.UTC(2031, 0, 1), (candidate) => {
      if (refused.length >= 3) return false;
      refused.push(candidate);
      return true;
    });
    assert.equal(refused.length, 3, 'asked again after each ID in use');
    assert.ok(!refused.includes(id));
    assert.match(id, /^CV-31-[A-Z0-9]{6}$/);

    const issued = new Set([id]);
    for (let i = 0; i < 200; i += 1) issued.add(reservations.reserve(`u${i}`, 'move-in', Date.now(), () => false));
    assert.equal(issued.size, 201);
    reservations.release('a', 'move-in');
    assert.equal(reservations.reservedFor('a', 'move-in'), undefined);
  });
});
