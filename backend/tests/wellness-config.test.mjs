import { describe, test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { call, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const route = `${url}/api/wellness-config`;
const control = `${url}/__test/wellness-config`;

const QUIET = {
  schemaVersion: 1,
  enabled: true,
  scheduler: { firstBubbleDelaySec: 0, continuousActiveThresholdSec: 60, fallbackThresholdSec: 60, activeTimeoutSec: 600, blockedPeriodIds: [] },
  frequencyMultipliers: { less: 1.5, balanced: 1, more: 0.7 },
  triggerWeights: { stretch: 100 },
  events: { stretch: { enabled: true, bubbleDurationSec: 30 } },
};

describe('GET /api/wellness-config', () => {
  beforeEach(async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
  });

  test('answers the version and the built-in configuration with a strong ETag, not stored by caches', async () => {
    const answer = await call(route);
    assert.equal(answer.status, 200);
    assert.deepEqual(Object.keys(answer.json), ['version', 'config']);
    assert.equal(answer.json.version, 1);
    assert.deepEqual(answer.json.config.triggerWeights, { stretch: 40, 'drink-water': 40, 'co-breathe': 20 });
    assert.match(answer.headers.get('etag') ?? '', /^"[A-Za-z0-9_-]+"$/);
    assert.equal(answer.headers.get('cache-control'), 'no-cache');
  });

  test('If-None-Match: 304 with no body for the current tag (alone, in a list or "*"), 200 otherwise', async () => {
    const etag = /** @type {string} */ ((await call(route)).headers.get('etag'));
    const cases = [
      [etag, 304],
      [`"other", ${etag}`, 304],
      ['*', 304],
      [`W/${etag}`, 200],
      ['"other"', 200],
    ];
    for (const [header, status] of cases) {
      const answer = await call(route, { headers: { 'If-None-Match': String(header) } });
      assert.equal(answer.status, status, String(header));
      if (status === 304) assert.equal(answer.text, '');
      assert.equal(answer.headers.get('etag'), etag);
    }
  });

  test('a published configuration gets the next version and a new tag; the old tag no longer matches', async () => {
    const before = await call(route);
    const published = await call(control, { method: 'PUT', body: { config: QUIET } });
    assert.equal(published.json.version, 2);
    const after = await call(route, { headers: { 'If-None-Match': String(before.headers.get('etag')) } });
    assert.equal(after.status, 200);
    assert.deepEqual(after.json, { version: 2, config: QUIET });
    assert.equal(after.headers.get('etag'), published.json.etag);
    assert.notEqual(published.json.etag, before.headers.get('etag'));

    const pinned = await call(control, { method: 'PUT', body: { config: QUIET, version: 7 } });
    assert.equal(pinned.json.version, 7);
    assert.deepEqual((await call(control)).json.version, 7);
  });

  test('the same configuration and version give the same tag; a reset restores the default', async () => {
    const first = await call(control, { method: 'PUT', body: { config: QUIET, version: 3 } });
    const second = await call(control, { method: 'PUT', body: { config: QUIET, version: 3 } });
    assert.equal(first.json.etag, second.json.etag);
    await call(`${url}/__test/reset`, { method: 'POST' });
    assert.equal((await call(route)).json.version, 1);
  });

  test('the control refuses a body without a configuration, or with another key', async () => {
    for (const body of [{}, { config: QUIET, extra: 1 }, { config: QUIET, version: 0 }]) {
      assert.equal((await call(control, { method: 'PUT', body })).status, 400, JSON.stringify(body));
    }
  });

  test('overrides give failures and delays to the route', async () => {
    await call(`${url}/__test/overrides`, { method: 'POST', body: { method: 'GET', path: '/api/wellness-config', status: 503, times: 1 } });
    assert.equal((await call(route)).status, 503);
    assert.equal((await call(route)).status, 200);
  });
});
