import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer } from '../server.mjs';
import { SECRET, call, issueToken, startTestServer, temporaryFolder } from './support.mjs';
import { COMPANIONS } from '../lib/adoption/companions.mjs';
import { resourceConfig } from '../lib/pet-media/documents.mjs';

const { url } = await startTestServer();

const SKYE = 'de9f8c8e-c79e-4c20-9fb3-4dda3ff9fd9d';
const TEDDY = '15e46b03-65d6-4f00-8ccc-32f9d07a8738';
const POSE = 'standing-pose.png';
const CLIP = 'green-screen-idle.mp4';
const MEDIA = new URL('../assets/media/', import.meta.url);

/** @param {string} name @param {string} [companionId] the generic media without one */
const mediaFile = (name, companionId) => readFile(new URL(companionId === undefined ? name : `companions/${companionId}/${name}`, MEDIA));
/** @param {Buffer} bytes */
const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
/** @param {string} address */
const bytesAt = async (address) => Buffer.from(await (await fetch(address)).arrayBuffer());

/** The Daily slots of a species' configuration, by kind. @param {'cat' | 'dog'} species */
function dailySlots(species) {
  const { assets } = resourceConfig(species).resources.daily;
  const of = (/** @type {string} */ kind) => assets.filter((asset) => asset.kind === kind).map((asset) => asset.slot);
  return { poses: of('pose_image'), videos: of('transition_video') };
}

/**
 * Adopts a companion as the account's pet, as the interface does; answers the pet as listed.
 * @param {string} baseUrl @param {string} token @param {string} companionId
 */
async function adopt(baseUrl, token, companionId) {
  const moveInDate = '2026-12-16';
  const reserved = await call(`${baseUrl}/api/adoption/certificate`, { method: 'POST', token, body: { companionId, moveInDate } });
  assert.equal(reserved.status, 200, reserved.text);
  const adopted = await call(`${baseUrl}/api/adoption/adopt`, {
    method: 'POST', token, body: { companionId, name: 'Kumo', residentId: reserved.json.residentId, moveInDate },
  });
  assert.equal(adopted.status, 200, adopted.text);
  return petOf(baseUrl, token, adopted.json.petId);
}

/** @param {string} baseUrl @param {string} token @param {string} petId */
async function petOf(baseUrl, token, petId) {
  const { json } = await call(`${baseUrl}/api/pets`, { token });
  return json.pets.find((/** @type {any} */ pet) => pet.serverId === petId);
}

/** @param {string} baseUrl @param {string} token @param {string} petId */
async function listing(baseUrl, token, petId) {
  const answer = await call(`${baseUrl}/api/pets/${petId}/generations?includeSupplemental=1`, { token });
  assert.equal(answer.status, 200, answer.text);
  return answer.json;
}

describe('companion media files', () => {
  test('every companion has a pose and a clip of its own, none another\'s or the generic ones, all small', async () => {
    const generic = new Set([digest(await mediaFile(POSE)), digest(await mediaFile(CLIP))]);
    const seen = new Set();
    let total = 0;
    for (const { id, name } of COMPANIONS) {
      const pose = await mediaFile(POSE, id);
      const clip = await mediaFile(CLIP, id);
      assert.equal(pose.subarray(1, 4).toString(), 'PNG', name);
      // An MP4 opens with its "ftyp" box.
      assert.equal(clip.subarray(4, 8).toString(), 'ftyp', name);
      for (const bytes of [pose, clip]) {
        const hash = digest(bytes);
        assert.ok(!generic.has(hash) && !seen.has(hash), `${name} has media of its own`);
        seen.add(hash);
        total += bytes.length;
      }
    }
    assert.ok(total < 1024 * 1024, `${total} bytes`);
  });
});

describe('the companion media route', () => {
  test('serves a companion its own pose and clip for any slot name', async () => {
    const cases = [
      { path: `${SKYE}/05-idle-sphinx-blink.mp4`, type: 'video/mp4', file: CLIP, owner: SKYE, other: TEDDY },
      { path: `${SKYE}/03-sphinx.png`, type: 'image/png', file: POSE, owner: SKYE, other: TEDDY },
      { path: `${TEDDY}/w-breathe-in.mp4`, type: 'video/mp4', file: CLIP, owner: TEDDY, other: SKYE },
      // A wellness slot too: the numbered wellness clips are the generic pet media's alone.
      { path: `${SKYE}/39-idle-stand-alert-paw-wave.mp4`, type: 'video/mp4', file: CLIP, owner: SKYE, other: TEDDY },
      { path: `${TEDDY}/30-tr-sit-to-stretch.mp4`, type: 'video/mp4', file: CLIP, owner: TEDDY, other: SKYE },
    ];
    for (const { path, type, file, owner, other } of cases) {
      const response = await fetch(`${url}/media/companions/${path}`);
      assert.equal(response.status, 200, path);
      assert.equal(response.headers.get('content-type'), type, path);
      const served = Buffer.from(await response.arrayBuffer());
      assert.deepEqual(served, await mediaFile(file, owner), path);
      assert.notDeepEqual(served, await mediaFile(file, other), path);
      assert.notDeepEqual(served, await mediaFile(file), path);
    }
    // A pet's media stay the generic ones.
    assert.deepEqual(await bytesAt(`${url}/media/pets/${SKYE}/05-idle-sphinx-blink.mp4`), await mediaFile(CLIP));
  });

  test('each wellness slot of a pet is a clip of its own, every other clip the generic one', async () => {
    const slots = [
      '29-tr-walk-in-sit-front', '30-tr-sit-to-stretch', '31-idle-stretch-subtle', '32-tr-stand-exit-right',
      '33-tr-sit-to-meditation', '34-idle-meditation-breath', '35-tr-meditation-to-stand',
      '36-tr-sit-to-drink-water-bowl', '37-idle-sit-drink-water-bowl', '38-tr-drink-to-sit-water-bowl-meow',
      '39-idle-stand-alert-paw-wave',
    ];
    const served = new Set();
    for (const slot of slots) {
      const bytes = await bytesAt(`${url}/media/pets/mochi/${slot}.mp4`);
      assert.deepEqual(bytes, await mediaFile(`wellness/${slot}.mp4`), slot);
      served.add(digest(bytes));
    }
    assert.equal(served.size, slots.length);
    assert.ok(!served.has(digest(await mediaFile(CLIP))));
    assert.deepEqual(await bytesAt(`${url}/media/pets/mochi/05-idle-sphinx-blink.mp4`), await mediaFile(CLIP));
  });

  test('a pet file republished through the test controls is served at the same address', async () => {
    const address = `${url}/media/pets/mochi/05-idle-sphinx-blink.mp4`;
    const other = `${url}/media/pets/mochi/18-tr-sphinx-to-sit.mp4`;
    const bytes = Buffer.from('a newer clip');
    const put = await call(`${url}/__test/media/pets/mochi/05-idle-sphinx-blink.mp4`, {
      method: 'PUT', body: { base64: bytes.toString('base64') },
    });
    assert.equal(put.status, 200, put.text);
    const response = await fetch(address);
    assert.equal(response.headers.get('content-type'), 'video/mp4');
    assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes);
    // Only that file of that pet changed.
    assert.deepEqual(await bytesAt(other), await mediaFile(CLIP));
    assert.deepEqual(await bytesAt(`${url}/media/pets/moka/05-idle-sphinx-blink.mp4`), await mediaFile(CLIP));
    const refused = await call(`${url}/__test/media/pets/mochi/..%2Fx.mp4`, { method: 'PUT', body: { base64: 'eA==' } });
    assert.equal(refused.status, 400);
  });

  test('answers 404 for an id that is not a companion\'s and for a malformed file name', async () => {
    const paths = [
      '00000000-0000-4000-8000-000000000000/03-sphinx.png',
      'papi/03-sphinx.png',
      `..%2F..%2F${SKYE}/03-sphinx.png`,
      `${SKYE}%2F..%2F${TEDDY}/03-sphinx.png`,
      `${SKYE}/03-sphinx.gif`,
      `${SKYE}/03-sphinx.constructor`,
      `${SKYE}/.mp4`,
      `${SKYE}/03%20sphinx.png`,
      `${SKYE}/..%2F${CLIP}`,
    ];
    for (const path of paths) {
      assert.equal((await fetch(`${url}/media/companions/${path}`)).status, 404, path);
    }
  });
});

describe('an adopted companion\'s generations', () => {
  test('list every Daily slot as generated from the companion\'s own media at the pet\'s creation', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    const token = await issueToken(url, 'companionOwner01');
    const pet = await adopt(url, token, SKYE);
    const state = await listing(url, token, pet.serverId);

    const slots = dailySlots('cat');
    assert.deepEqual(state.generatedPoses.map((/** @type {any} */ pose) => pose.slot), slots.poses);
    assert.deepEqual(state.generatedVideos.map((/** @type {any} */ video) => video.slot), slots.videos);
    assert.deepEqual(state.generatedHomeImages, []);
    const results = [...state.generatedPoses, ...state.generatedVideos];
    for (const result of results) {
      const extension = state.generatedPoses.includes(result) ? 'png' : 'mp4';
      assert.equal(result.resultUrl, `${url}/media/companions/${SKYE}/${result.slot}.${extension}`);
      assert.deepEqual([result.petId, result.version, result.generatedAt], [pet.serverId, 1, pet.updatedAt], result.slot);
    }
    assert.equal(new Set(results.map((result) => result.id)).size, results.length);

    // Nothing waits: each slot's one job has finished with the slot's result.
    assert.equal(state.jobs.length, results.length);
    for (const job of state.jobs) {
      assert.equal(job.status, 'succeeded', job.slot);
      const made = (job.kind === 'pose_image' ? state.generatedPoses : state.generatedVideos).find((/** @type {any} */ result) => result.slot === job.slot);
      assert.equal(job.kind === 'pose_image' ? job.resultPoseId : job.resultVideoId, made.id, job.slot);
    }
    const display = state.generatedVideos.find((/** @type {any} */ video) => video.slot === '05-idle-sphinx-blink');
    assert.deepEqual(await bytesAt(display.resultUrl), await mediaFile(CLIP, SKYE));
  });

  test('hold every clip the wellness run plays, the assistant\'s dialog media and the skills\' poses, each served', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    const token = await issueToken(url, 'companionOwner04');
    const pet = await adopt(url, token, TEDDY);
    const state = await listing(url, token, pet.serverId);
    const { activities, handoff } = resourceConfig('dog').resources.wellness.playback;
    const clips = [
      ...activities.flatMap((activity) => activity.steps.map((step) => step.videoSlot)),
      handoff.invitationVideoSlot, handoff.joinExitVideoSlot, handoff.returnVideoSlot,
      '42-skill-dialog-peek-front-blink', '43-skill-dialog-peek-down-left-blink',
    ];
    const poses = ['05-sit-front', '13-skill-dialog-peek-front', '14-skill-dialog-peek-down-left', '15-beg-front', '16-high-five-front'];
    const listed = (/** @type {any[]} */ results, /** @type {string} */ slot) => results.find((result) => result.slot === slot);
    for (const [results, slots, file] of /** @type {const} */ ([[state.generatedVideos, clips, CLIP], [state.generatedPoses, poses, POSE]])) {
      for (const slot of slots) {
        const result = listed(results, slot);
        assert.ok(result, slot);
        const response = await fetch(result.resultUrl);
        assert.equal(response.status, 200, slot);
        assert.deepEqual(Buffer.from(await response.arrayBuffer()), await mediaFile(file, TEDDY), slot);
      }
    }
  });

  test('requests for them answer the finished jobs and never make generic results', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    // Jobs that finish at once would show up in the listing straight away.
    await call(`${url}/__test/generation`, { method: 'POST', body: { completionDelayMs: 0 } });
    const token = await issueToken(url, 'companionOwner02');
    const pet = await adopt(url, token, SKYE);
    const before = await listing(url, token, pet.serverId);
    const config = resourceConfig('cat');
    const slots = dailySlots('cat');
    const daily = { experience: 'daily', resourceConfigHash: config.configHash, desiredVideoSlots: slots.videos };
    const enqueue = (/** @type {string} */ stage, /** @type {Record<string, unknown>} */ body) =>
      call(`${url}/api/pets/${pet.serverId}/generations/${stage}`, { method: 'POST', token, body });

    const videos = await enqueue('videos', daily);
    assert.equal(videos.status, 200, videos.text);
    assert.deepEqual(videos.json.jobs, before.jobs.filter((/** @type {any} */ job) => job.kind === 'transition_video'));
    const forced = await enqueue('poses', { ...daily, slots: ['03-sphinx'], force: true });
    assert.deepEqual(forced.json.jobs, before.jobs.filter((/** @type {any} */ job) => job.slot === '03-sphinx'));
    const unconfigured = await enqueue('videos', { slots: ['w-breathe-in', '03-sphinx'] });
    assert.deepEqual(unconfigured.json.jobs.map((/** @type {any} */ job) => [job.slot, job.status]), [['w-breathe-in', 'failed'], ['03-sphinx', 'failed']]);
    assert.match(unconfigured.json.jobs[0].errorMessage, /w-breathe-in/);
    const stale = await enqueue('poses', { ...daily, resourceConfigHash: 'f'.repeat(64) });
    assert.equal(stale.status, 409);

    const after = await listing(url, token, pet.serverId);
    assert.deepEqual(after, before);
    assert.doesNotMatch(JSON.stringify(after), /\/media\/pets\//);
    assert.equal((await petOf(url, token, pet.serverId)).generationStatus, 'ready');
  });

  test('stay the same, generatedAt the pet\'s creation, for a fresh service on the same data file', async () => {
    const dataFile = join(await temporaryFolder(), 'data.json');
    const start = () => startServer({ port: 0, testMode: true, tokenSecret: SECRET, dataFile });
    const uid = 'companionOwner03';

    const first = await start();
    let pet;
    let before;
    const adoptedFrom = Date.now();
    try {
      const token = await issueToken(first.url, uid);
      pet = await adopt(first.url, token, TEDDY);
      before = await listing(first.url, token, pet.serverId);
    } finally {
      await first.close();
    }
    const made = Date.parse(before.generatedVideos[0].generatedAt);
    assert.ok(made >= adoptedFrom && made <= Date.now(), before.generatedVideos[0].generatedAt);

    const second = await start();
    try {
      const after = await listing(second.url, await issueToken(second.url, uid), pet.serverId);
      assert.equal(after.generatedVideos.length, dailySlots('dog').videos.length);
      // The two services listen on different ports; everything else is the same.
      assert.deepEqual(JSON.parse(JSON.stringify(after).replaceAll(second.url, first.url)), before);
    } finally {
      await second.close();
    }
  });
});
