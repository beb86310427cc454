import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { call, startTestServer } from './support.mjs';
import { COMPANIONS } from '../lib/adoption/companions.mjs';

const { url } = await startTestServer();
const MANIFEST_HEADERS = { 'X-Client-Capabilities': 'active-resource-config-v1,playback-manifest-v1,playback-manifest-v2' };
const HASH = /^[0-9a-f]{64}$/;

/** @param {unknown} value */
const sha256 = (value) => createHash('sha256').update(JSON.stringify(value)).digest('hex');

describe('resource configurations', () => {
  test('are served for each companion species, with a tag and 304 for a matching tag', async () => {
    const species = [...new Set(COMPANIONS.map((companion) => companion.species))].sort();
    assert.deepEqual(species, ['cat', 'dog']);
    for (const kind of species) {
      const first = await call(`${url}/api/resource-config/${kind}`);
      assert.equal(first.status, 200, first.text);
      assert.equal(first.json.species, kind);
      const tag = first.headers.get('etag');
      assert.match(tag ?? '', /^".+"$/);
      const again = await call(`${url}/api/resource-config/${kind}`, { headers: { 'If-None-Match': tag ?? '' } });
      assert.equal(again.status, 304);
      assert.equal(again.text, '');
      const other = await call(`${url}/api/resource-config/${kind}`, { headers: { 'If-None-Match': '"stale"' } });
      assert.equal(other.status, 200);
    }
  });

  test('keep the whole-record rules: unique ids and slots, references to selected videos only', async () => {
    const { json: config } = await call(`${url}/api/resource-config/dog`);
    assert.match(config.configHash, HASH);
    const { configHash, ...content } = config;
    assert.equal(configHash, sha256(content));
    for (const experience of ['daily', 'wellness']) {
      const { assets } = config.resources[experience];
      assert.equal(new Set(assets.map((/** @type {any} */ a) => a.assetId)).size, assets.length);
      assert.equal(new Set(assets.map((/** @type {any} */ a) => `${a.kind}:${a.slot}`)).size, assets.length);
      for (const asset of assets) assert.equal(asset.assetId, `${asset.kind === 'pose_image' ? 'pose' : 'video'}:${asset.slot}`);
    }
    const videosOf = (/** @type {string} */ experience) => new Set(config.resources[experience].assets
      .filter((/** @type {any} */ a) => a.kind === 'transition_video').map((/** @type {any} */ a) => a.slot));
    const daily = videosOf('daily');
    for (const phrase of config.resources.daily.playback.behaviorPhrases) {
      for (const slot of phrase.videoSlots) assert.ok(daily.has(slot), slot);
    }
    const wellness = videosOf('wellness');
    const { activities, handoff } = config.resources.wellness.playback;
    for (const step of activities.flatMap((/** @type {any} */ a) => a.steps)) assert.ok(wellness.has(step.videoSlot), step.videoSlot);
    for (const key of ['invitationVideoSlot', 'joinExitVideoSlot', 'returnVideoSlot']) assert.ok(wellness.has(handoff[key]), key);
    assert.deepEqual(handoff, {
      bindingSource: 'code-owned-v1',
      invitationVideoSlot: '39-idle-stand-alert-paw-wave',
      joinExitVideoSlot: '32-tr-stand-exit-right',
      returnVideoSlot: '29-tr-walk-in-sit-front',
    });
    assert.deepEqual(Object.fromEntries(activities.map((/** @type {any} */ a) => [a.activityId, a.steps.map((/** @type {any} */ s) => s.videoSlot)])), {
      stretch: ['30-tr-sit-to-stretch', '31-idle-stretch-subtle'],
      'co-breathe': ['33-tr-sit-to-meditation', '34-idle-meditation-breath', '35-tr-meditation-to-stand'],
      'drink-water': ['36-tr-sit-to-drink-water-bowl', '37-idle-sit-drink-water-bowl', '38-tr-drink-to-sit-water-bowl-meow'],
    });
    const display = config.resources.daily.assets.filter((/** @type {any} */ a) => a.requiredFor.includes('pet.display'));
    assert.deepEqual(display.map((/** @type {any} */ a) => a.slot).sort(),
      ['05-idle-sphinx-blink', '18-tr-sphinx-to-sit', '19-tr-sit-to-sphinx', '20-tr-sit-to-stand', '21-tr-stand-to-sit']);
  });

  test('require only the built-in Daily media, and list as optional what the other features play', async () => {
    const assistant = { poses: ['13-skill-dialog-peek-front', '14-skill-dialog-peek-down-left'], videos: ['42-skill-dialog-peek-front-blink', '43-skill-dialog-peek-down-left-blink'] };
    // The poses the "beg" and "high-five" skills hold.
    const skillPoses = ['15-beg-front', '16-high-five-front'];
    for (const species of ['cat', 'dog']) {
      const { json: config } = await call(`${url}/api/resource-config/${species}`);
      const { assets } = config.resources.daily;
      const slotsOf = (/** @type {string} */ kind, /** @type {boolean} */ required) =>
        assets.filter((/** @type {any} */ a) => a.kind === kind && a.required === required).map((/** @type {any} */ a) => a.slot);
      // What the pet needs to be shown and counted complete stays the built-in set.
      assert.equal(slotsOf('pose_image', true).length, 8, species);
      assert.equal(slotsOf('transition_video', true).length, 25, species);
      const optionalVideos = new Set(slotsOf('transition_video', false));
      const { activities, handoff } = config.resources.wellness.playback;
      const played = [
        ...activities.flatMap((/** @type {any} */ a) => a.steps.map((/** @type {any} */ s) => s.videoSlot)),
        handoff.invitationVideoSlot, handoff.joinExitVideoSlot, handoff.returnVideoSlot,
        ...assistant.videos,
      ];
      for (const slot of played) assert.ok(optionalVideos.has(slot), `${species} ${slot}`);
      for (const slot of [...assistant.poses, ...skillPoses]) assert.ok(slotsOf('pose_image', false).includes(slot), `${species} ${slot}`);
      for (const asset of assets.filter((/** @type {any} */ a) => !a.required)) {
        assert.ok(!asset.requiredFor.includes('pet.display'), `${species} ${asset.slot}`);
      }
    }
  });

  test('answer 404 for a species we do not keep', async () => {
    const answer = await call(`${url}/api/resource-config/fish`);
    assert.equal(answer.status, 404);
    assert.equal(answer.json.error.code, 'unknown_species');
  });
});

describe('playback manifests', () => {
  test('are served to clients with the capability, tagged, with 304 for a matching tag', async () => {
    for (const kind of ['cat', 'dog']) {
      const first = await call(`${url}/api/playback-manifest/${kind}`, { headers: MANIFEST_HEADERS });
      assert.equal(first.status, 200, first.text);
      const { manifest } = first.json;
      assert.equal(manifest.species, kind);
      const { manifestHash, ...rest } = manifest;
      assert.equal(manifestHash, sha256(rest));
      const tag = first.headers.get('etag') ?? '';
      const again = await call(`${url}/api/playback-manifest/${kind}`, { headers: { ...MANIFEST_HEADERS, 'If-None-Match': `W/${tag}` } });
      assert.equal(again.status, 304);
    }
  });

  test('name the species resource configuration as their release and cover the whole day', async () => {
    const { json: config } = await call(`${url}/api/resource-config/cat`);
    const { json: { manifest } } = await call(`${url}/api/playback-manifest/cat`, { headers: MANIFEST_HEADERS });
    assert.deepEqual(manifest.configuration, { releaseId: config.releaseId, contentHash: config.configHash, versionNo: config.versionNo });
    let reached = 0;
    for (const period of manifest.daily.periods) {
      assert.equal(period.startMinutes, reached, period.id);
      reached = period.endMinutes;
    }
    assert.equal(reached, 1440);
  });

  test('answer 406 without a manifest capability and 404 for an unknown species', async () => {
    const refused = await call(`${url}/api/playback-manifest/cat`, { headers: { 'X-Client-Capabilities': 'active-resource-config-v1' } });
    assert.equal(refused.status, 406);
    const missing = await call(`${url}/api/playback-manifest/cat`);
    assert.equal(missing.status, 406);
    const unknown = await call(`${url}/api/playback-manifest/bird`, { headers: MANIFEST_HEADERS });
    assert.equal(unknown.status, 404);
  });
});

describe('a new release', () => {
  test('changes the manifest and its tag, until the tests reset it', async () => {
    const { url } = await startTestServer();
    const manifest = () =>
      fetch(`${url}/api/playback-manifest/cat`, { headers: { 'X-Client-Capabilities': 'playback-manifest-v1' } });
    const first = await manifest();
    const etag = first.headers.get('etag');
    const releaseId = '11111111-2222-4333-8444-555555555555';
    const published = await fetch(`${url}/__test/releases/cat`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ releaseId, versionNo: 2 }),
    });
    assert.equal(published.status, 200);
    const second = await manifest();
    assert.notEqual(second.headers.get('etag'), etag);
    assert.equal((await second.json()).manifest.configuration.releaseId, releaseId);
    await fetch(`${url}/__test/reset`, { method: 'POST' });
    assert.equal((await manifest()).headers.get('etag'), etag);
  });
});
