import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { call, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const RELEASE_HEADERS = { 'X-Client-Capabilities': 'retryable-rejected-references-v1,orchestration-release-v2' };
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** @param {string} species */
const releaseOf = (species) => call(`${url}/api/v2/orchestration/${species}`, { headers: RELEASE_HEADERS });

/** The pose states a built-in clip starts and ends in, read from its name. @param {string} stem */
function clipStates(stem) {
  const move = /^\d\d-tr-(.+)-to-(.+)$/.exec(stem);
  if (move) return { from: move[1], to: move[2] };
  const idle = /^\d\d-idle-(curled|belly-up|sphinx|loaf|sit|stretch|crouch)-/.exec(stem);
  if (idle) return { from: idle[1], to: idle[1] };
  throw new Error(`no states for ${stem}`);
}

/**
 * The rules a client checks a release by: known clips chained from `from` to `to`,
 * pools naming real phrases, no dead ends, pools that continue within their period
 * and into the next, and T6 pools that every other period can continue.
 * @param {any} orchestration @param {Set<string>} knownClips
 */
function assertPlayableGraph(orchestration, knownClips) {
  const byId = new Map(orchestration.phrases.map((/** @type {any} */ p) => [p.id, p]));
  const starts = new Set(orchestration.phrases.map((/** @type {any} */ p) => p.from));
  for (const phrase of orchestration.phrases) {
    for (const clip of phrase.clips) assert.ok(knownClips.has(clip), `${phrase.id}: ${clip}`);
    const states = phrase.clips.map(clipStates);
    assert.equal(states[0].from, phrase.from, phrase.id);
    assert.equal(states.at(-1).to, phrase.to, phrase.id);
    states.slice(1).forEach((state, index) => assert.equal(states[index].to, state.from, phrase.id));
    assert.ok(starts.has(phrase.to), `${phrase.id} is a dead end`);
  }
  const periods = orchestration.periods;
  const poolOf = (/** @type {any} */ period) => period.pool.map((/** @type {any} */ entry) => {
    assert.ok(byId.has(entry.phraseId), `${period.id}: ${entry.phraseId}`);
    return byId.get(entry.phraseId);
  });
  const startsOf = (/** @type {any} */ period) => new Set(poolOf(period).map((/** @type {any} */ p) => p.from));
  periods.forEach((/** @type {any} */ period, /** @type {number} */ index) => {
    const next = periods[(index + 1) % periods.length];
    const others = period.id === 'T6' ? periods.filter((/** @type {any} */ p) => p !== period && p !== next) : [];
    for (const phrase of poolOf(period)) {
      for (const target of [period, next, ...others]) {
        assert.ok(startsOf(target).has(phrase.to), `${period.id}/${phrase.id} strands the pet in ${target.id}`);
      }
    }
    assert.ok(period.startMinutes >= 0 && period.endMinutes <= 1440, period.id);
    assert.ok(period.jitterMinutes >= 0 && period.jitterMinutes <= 60, period.id);
  });
}

describe('orchestration releases', () => {
  test('are served to clients naming the capability, tagged, with 304 for a matching tag', async () => {
    for (const species of ['cat', 'dog']) {
      const first = await releaseOf(species);
      assert.equal(first.status, 200, first.text);
      assert.deepEqual(Object.keys(first.json).sort(), ['capability', 'orchestration', 'release', 'schemaVersion']);
      assert.equal(first.json.schemaVersion, 2);
      assert.equal(first.json.capability, 'orchestration-release-v2');
      const { release, orchestration } = first.json;
      assert.deepEqual(Object.keys(release).sort(), ['contentHash', 'id', 'publishedAt', 'versionNo']);
      assert.match(release.id, UUID);
      assert.ok(Number.isInteger(release.versionNo) && release.versionNo > 0);
      assert.equal(release.contentHash, createHash('sha256').update(JSON.stringify(orchestration)).digest('hex'));
      assert.ok(!Number.isNaN(Date.parse(release.publishedAt)));
      assert.equal(orchestration.species, species);
      const tag = first.headers.get('etag') ?? '';
      const again = await call(`${url}/api/v2/orchestration/${species}`, { headers: { ...RELEASE_HEADERS, 'If-None-Match': tag } });
      assert.equal(again.status, 304);
      assert.equal(again.text, '');
    }
  });

  test('keep a graph the pet cannot get stuck in, over the built-in videos only', async () => {
    for (const species of ['cat', 'dog']) {
      const { json: config } = await call(`${url}/api/resource-config/${species}`);
      const videos = new Set(config.resources.daily.assets
        .filter((/** @type {any} */ a) => a.kind === 'transition_video').map((/** @type {any} */ a) => a.slot));
      const { json } = await releaseOf(species);
      assertPlayableGraph(json.orchestration, videos);
    }
  });

  test('answer 406 without the capability and 404 for a species we do not keep', async () => {
    const refused = await call(`${url}/api/v2/orchestration/cat`, { headers: { 'X-Client-Capabilities': 'playback-manifest-v1' } });
    assert.equal(refused.status, 406);
    assert.equal(refused.json.error.code, 'capability_required');
    assert.equal((await call(`${url}/api/v2/orchestration/cat`)).status, 406);
    assert.equal((await releaseOf('bird')).status, 404);
  });
});

describe('the older orchestration route', () => {
  test('serves the release orchestration itself to any client, tagged', async () => {
    for (const species of ['cat', 'dog']) {
      const first = await call(`${url}/api/orchestration/${species}`);
      assert.equal(first.status, 200, first.text);
      assert.deepEqual(first.json, (await releaseOf(species)).json.orchestration);
      const tag = first.headers.get('etag') ?? '';
      assert.equal((await call(`${url}/api/orchestration/${species}`, { headers: { 'If-None-Match': tag } })).status, 304);
    }
    assert.equal((await call(`${url}/api/orchestration/bird`)).status, 404);
  });
});

describe('a published orchestration release', () => {
  test('changes the release and its tag until the tests reset it; a given document goes out as is on v2 only', async () => {
    const { url } = await startTestServer();
    const v2 = () => call(`${url}/api/v2/orchestration/dog`, { headers: RELEASE_HEADERS });
    const v1 = () => call(`${url}/api/orchestration/dog`);
    const before = await v2();
    const beforeV1 = await v1();
    const publish = (/** @type {object} */ body) => call(`${url}/__test/orchestration-releases/dog`, { method: 'POST', body });

    const id = '11111111-2222-4333-8444-555555555555';
    assert.equal((await publish({ id, versionNo: 2 })).status, 200);
    const next = await v2();
    assert.notEqual(next.headers.get('etag'), before.headers.get('etag'));
    assert.equal(next.json.release.id, id);
    assert.equal(next.json.release.versionNo, 2);
    assert.equal(next.json.orchestration.version, 'dog-2');
    assert.deepEqual((await v1()).json, next.json.orchestration);

    const stuck = { ...next.json.orchestration, version: 'stuck', periods: next.json.orchestration.periods.slice(0, 1) };
    assert.equal((await publish({ id, versionNo: 3, orchestration: stuck })).status, 200);
    const bad = await v2();
    assert.deepEqual(bad.json.orchestration, stuck);
    assert.equal(bad.json.release.contentHash, createHash('sha256').update(JSON.stringify(stuck)).digest('hex'));
    assert.equal((await v1()).json.version, 'dog-3');

    assert.equal((await publish({ id: 'not-a-uuid', versionNo: 4 })).status, 400);
    await call(`${url}/__test/reset`, { method: 'POST' });
    assert.equal((await v2()).headers.get('etag'), before.headers.get('etag'));
    assert.equal((await v1()).headers.get('etag'), beforeV1.headers.get('etag'));
  });
});
