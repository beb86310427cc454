import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { call, issueToken, putPets, startTestServer } from './support.mjs';
import { GenerationJobs } from '../lib/pet-generation/generation-jobs.mjs';
import { resourceConfig } from '../lib/pet-media/documents.mjs';

const { url } = await startTestServer();

const UID = 'generationOwner01';
const OTHER = 'generationOther02';
const PET = '5b7c1d2e-3f40-4a51-8b62-7c83d94ea5f6';
const ADOPTED = '9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a';
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 9, 9, 9]);

const token = await issueToken(url, UID);
const otherToken = await issueToken(url, OTHER);
const config = resourceConfig('cat');
const DAILY_VIDEOS = config.resources.daily.assets.filter((asset) => asset.kind === 'transition_video').map((asset) => asset.slot);

async function freshAccount() {
  await call(`${url}/__test/reset`, { method: 'POST' });
  await putPets(url, UID, [
    { serverId: PET, name: 'Miso', source: 'user' },
    { serverId: ADOPTED, name: 'Tama', source: 'adopted', species: 'cat' },
  ]);
}

/** @param {string} path @param {Buffer} bytes @param {{contentType?: string, as?: string}} [options] */
async function upload(path, bytes, { contentType = 'image/png', as = token } = {}) {
  const response = await fetch(`${url}/storage/${path}`, {
    method: 'PUT',
    headers: { Authorization: `Bearer ${as}`, 'Content-Type': contentType },
    body: bytes,
  });
  const text = await response.text();
  return { status: response.status, json: text === '' ? undefined : JSON.parse(text) };
}

/** @param {Buffer[]} photos */
async function uploadAll(photos) {
  const uploaded = [];
  for (const [index, bytes] of photos.entries()) {
    const answer = await upload(`pets/${UID}/${PET}/photo-${index}.png`, bytes);
    assert.equal(answer.status, 200);
    uploaded.push(answer.json);
  }
  return uploaded;
}

/** @param {string} kind @param {Record<string, unknown>} body @param {string} [pet] */
const enqueue = (kind, body, pet = PET) =>
  call(`${url}/api/pets/${pet}/generations/${kind}`, { method: 'POST', token, body });
/** @param {string} [pet] */
const listing = (pet = PET) => call(`${url}/api/pets/${pet}/generations?includeSupplemental=1`, { token });
const configured = (/** @type {Record<string, unknown>} */ fields = {}) =>
  call(`${url}/__test/generation`, { method: 'POST', body: fields });
const daily = { experience: 'daily', resourceConfigHash: config.configHash, desiredVideoSlots: DAILY_VIDEOS };

describe('pet photo storage', () => {
  test('keeps an upload under the account folder and serves it with its download token only', async () => {
    await freshAccount();
    const answer = await upload(`pets/${UID}/${PET}/a1.jpg`, JPEG, { contentType: 'image/jpeg' });
    assert.equal(answer.status, 200);
    assert.equal(answer.json.storagePath, `pets/${UID}/${PET}/a1.jpg`);
    const download = await fetch(answer.json.downloadUrl);
    assert.equal(download.status, 200);
    assert.equal(download.headers.get('content-type'), 'image/jpeg');
    assert.deepEqual(Buffer.from(await download.arrayBuffer()), JPEG);
    const withoutToken = await fetch(answer.json.downloadUrl.split('?')[0]);
    assert.equal(withoutToken.status, 403);
  });

  test('refuses other folders, unknown pets, other types and photos over 8 MiB', async () => {
    await freshAccount();
    const cases = [
      { path: `pets/${UID}/${PET}/a.png`, as: otherToken, status: 403 },
      { path: `pets/${UID}/${'0'.repeat(8)}-0000-4000-8000-000000000000/a.png`, status: 404 },
      { path: `pets/${UID}/${PET}/a.gif`, contentType: 'image/gif', status: 415 },
      { path: `pets/${UID}/${PET}/a.txt`, status: 400 },
      { path: `pets/${UID}/${PET}/big.png`, bytes: Buffer.alloc(8 * 1024 * 1024 + 1), status: 413 },
    ];
    for (const { path, as, contentType, bytes = PNG, status } of cases) {
      assert.equal((await upload(path, bytes, { as, contentType })).status, status, path);
    }
    const fits = await upload(`pets/${UID}/${PET}/fits.png`, Buffer.alloc(8 * 1024 * 1024));
    assert.equal(fits.status, 200);
  });
});

describe('reference validation', () => {
  test('skips a photo that repeats an earlier one, anchors the first and keeps the species', async () => {
    await freshAccount();
    const photos = await uploadAll([PNG, PNG, JPEG]);
    const answer = await call(`${url}/api/pets/${PET}/validate-references`, { method: 'POST', token, body: { photos } });
    assert.equal(answer.status, 200, answer.text);
    const { pet } = answer.json;
    assert.equal(pet.serverId, PET);
    assert.equal(pet.species, 'cat');
    assert.deepEqual(pet.referenceImages.map((/** @type {any} */ image) => [image.status, image.isIdentityAnchor, image.orderIndex]),
      [['accepted', true, 0], ['skipped', false, 1], ['accepted', false, 2]]);
    assert.equal(typeof pet.referenceSummary, 'string');
    const list = await call(`${url}/api/pets`, { token });
    assert.equal(list.json.pets.find((/** @type {any} */ p) => p.serverId === PET).species, 'cat');
  });

  test('refuses traversal, plain http addresses of other hosts, photos of other pets and missing ones', async () => {
    await freshAccount();
    const [photo] = await uploadAll([PNG]);
    const cases = [
      { photo: { ...photo, storagePath: `pets/${UID}/${PET}/../x.png` }, status: 400, message: 'storage path must not contain parent traversal' },
      { photo: { ...photo, downloadUrl: 'http://example.com/x.png' }, status: 400, message: 'downloadUrl must be https' },
      { photo: { ...photo, storagePath: `pets/${OTHER}/${PET}/photo-0.png` }, status: 403, code: 'forbidden' },
      { photo: { ...photo, storagePath: `pets/${UID}/${PET}/never.png` }, status: 422, code: 'photo_rejected' },
    ];
    for (const { photo: sent, status, message, code } of cases) {
      const answer = await call(`${url}/api/pets/${PET}/validate-references`, { method: 'POST', token, body: { photos: [sent] } });
      assert.equal(answer.status, status, answer.text);
      if (message !== undefined) assert.equal(answer.json.error.message, message);
      if (code !== undefined) assert.equal(answer.json.error.code, code);
    }
    const nine = await call(`${url}/api/pets/${PET}/validate-references`, { method: 'POST', token, body: { photos: Array(9).fill(photo) } });
    assert.equal(nine.status, 400);
  });
});

describe('generation jobs', () => {
  test('are refused until the references are validated, except for adopted pets', async () => {
    await freshAccount();
    const before = await enqueue('poses', daily);
    assert.equal(before.status, 400);
    assert.equal(before.json.error.code, 'invalid_request');
    assert.equal((await enqueue('poses', daily, ADOPTED)).status, 200);
    const unknown = await call(`${url}/api/pets/${PET}/generations`, { token: otherToken });
    assert.equal(unknown.status, 404);
    assert.equal(unknown.json.error.code, 'not_found');
  });

  test('check the request body as the wire rules say', async () => {
    await freshAccount();
    const cases = [
      { body: { resourceConfigHash: config.configHash }, message: 'resourceConfigHash and desiredVideoSlots must be supplied together; experience requires both' },
      { body: { experience: 'daily' }, message: 'resourceConfigHash and desiredVideoSlots must be supplied together; experience requires both' },
      { body: { ...daily, desiredVideoSlots: ['a', 'a'] }, message: 'desiredVideoSlots must not contain duplicates' },
      { body: { ...daily, desiredVideoSlots: Array.from({ length: 257 }, (_, i) => `v${i}`) }, message: 'Invalid request' },
      { body: { slots: [''] }, message: 'Invalid request' },
    ];
    for (const { body, message } of cases) {
      const answer = await enqueue('videos', body, ADOPTED);
      assert.equal(answer.status, 400, JSON.stringify(body));
      assert.equal(answer.json.error.message, message);
    }
    const stale = await enqueue('poses', { ...daily, resourceConfigHash: 'f'.repeat(64) }, ADOPTED);
    assert.equal(stale.status, 409);
    assert.equal(stale.json.error.code, 'resource_config_stale');
  });

  test('finish with our own media after the delay and are reused until forced', async () => {
    await freshAccount();
    await configured({ completionDelayMs: 60_000 });
    const first = await enqueue('poses', { ...daily, slots: ['03-sphinx', '04-loaf'] }, ADOPTED);
    assert.equal(first.status, 200, first.text);
    assert.deepEqual(first.json.jobs.map((/** @type {any} */ job) => [job.slot, job.status, job.kind]),
      [['03-sphinx', 'queued', 'pose_image'], ['04-loaf', 'queued', 'pose_image']]);
    assert.deepEqual(first.json.jobs[0].providerConfig.desiredVideoSlots, DAILY_VIDEOS);
    assert.equal(first.json.jobs[0].providerConfig.resourceConfigExperience, 'daily');
    const again = await enqueue('poses', { slots: ['03-sphinx'] }, ADOPTED);
    assert.equal(again.json.jobs[0].id, first.json.jobs[0].id, 'a job under way is answered again');

    await configured({ completionDelayMs: 0 });
    const video = await enqueue('videos', { slots: ['12-tr-curled-to-sphinx'] }, ADOPTED);
    assert.equal(video.json.jobs[0].status, 'succeeded');
    const state = (await listing(ADOPTED)).json;
    assert.deepEqual(state.generatedHomeImages, []);
    assert.equal(state.generatedPoses.length, 0, 'the poses still wait for their minute');
    const [clip] = state.generatedVideos;
    assert.deepEqual([clip.slot, clip.version, clip.startPoseNumber, clip.endPoseNumber], ['12-tr-curled-to-sphinx', 1, 1, 3]);
    assert.equal(state.jobs.find((/** @type {any} */ job) => job.kind === 'transition_video').resultVideoId, clip.id);
    const media = await fetch(clip.resultUrl);
    assert.equal(media.status, 200);
    assert.equal(media.headers.get('content-type'), 'video/mp4');

    const reused = await enqueue('videos', { slots: ['12-tr-curled-to-sphinx'] }, ADOPTED);
    assert.equal(reused.json.jobs[0].id, video.json.jobs[0].id);
    const forced = await enqueue('videos', { slots: ['12-tr-curled-to-sphinx'], force: true }, ADOPTED);
    assert.notEqual(forced.json.jobs[0].id, video.json.jobs[0].id);
    assert.equal((await listing(ADOPTED)).json.generatedVideos[0].version, 2);
  });

  test('fail for the slots a test names, and are tried again only with retryFailed', async () => {
    await freshAccount();
    await configured({ completionDelayMs: 0, failSlots: ['05-sit-front'] });
    const failed = await enqueue('poses', { slots: ['05-sit-front'] }, ADOPTED);
    assert.equal(failed.json.jobs[0].status, 'failed');
    assert.match(failed.json.jobs[0].errorMessage, /05-sit-front/);
    assert.equal((await enqueue('poses', { slots: ['05-sit-front'] }, ADOPTED)).json.jobs[0].id, failed.json.jobs[0].id);
    await configured({ failSlots: [] });
    const retried = await enqueue('poses', { slots: ['05-sit-front'], retryFailed: true }, ADOPTED);
    assert.notEqual(retried.json.jobs[0].id, failed.json.jobs[0].id);
    assert.equal(retried.json.jobs[0].status, 'succeeded');
    const pets = (await call(`${url}/api/pets`, { token })).json.pets;
    assert.equal(pets.find((/** @type {any} */ p) => p.serverId === ADOPTED).generationStatus, 'generating');
  });

  test('leave the pet generating until every slot\'s latest job succeeded, then list it as ready', async () => {
    const statusOf = async () =>
      (await call(`${url}/api/pets`, { token })).json.pets.find((/** @type {any} */ p) => p.serverId === ADOPTED).generationStatus;
    await freshAccount();
    await configured({ completionDelayMs: 0, failSlots: ['05-sit-front'] });
    await enqueue('poses', { slots: ['03-sphinx', '05-sit-front'] }, ADOPTED);
    await listing(ADOPTED);
    assert.equal(await statusOf(), 'generating', 'a failed slot keeps it generating');

    await configured({ failSlots: [] });
    await enqueue('poses', { slots: ['05-sit-front'], retryFailed: true }, ADOPTED);
    assert.equal(await statusOf(), 'generating', 'nothing says so before the generations are read');
    await listing(ADOPTED);
    assert.equal(await statusOf(), 'ready');
  });

  test('without slots ask for every configured slot of the kind', async () => {
    await freshAccount();
    const answer = await enqueue('videos', daily, ADOPTED);
    assert.deepEqual(answer.json.jobs.map((/** @type {any} */ job) => job.slot), DAILY_VIDEOS);
  });
});

test('a job is queued, then running from half its delay, then finished', () => {
  let clock = 1_000;
  const jobs = new GenerationJobs(() => clock);
  jobs.configure({ completionDelayMs: 1_000 });
  const owner = { uid: UID, petId: PET, origin: 'http://127.0.0.1:1' };
  jobs.enqueue(owner, 'pose_image', ['03-sphinx'], { config: {} });
  const statusAt = (/** @type {number} */ time) => {
    clock = time;
    return jobs.listing(owner).jobs[0].status;
  };
  assert.deepEqual([statusAt(1_499), statusAt(1_500), statusAt(1_999), statusAt(2_000)], ['queued', 'running', 'running', 'succeeded']);
  const [pose] = jobs.listing(owner).generatedPoses;
  assert.equal(pose.poseNumber, 3);
  assert.equal(pose.resultUrl, `http://127.0.0.1:1/media/pets/${PET}/03-sphinx.png`);
});
