import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PAGE_ORIGIN, call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer();

const PAGE_HEADERS = [
  'Authorization', 'language', 'Content-Type', 'Accept', 'If-None-Match',
  'X-Client-Capabilities', 'X-App-Version', 'X-Platform', 'X-Build-Channel', 'X-Build-Id',
];

/** @param {string | null} value */
const listOf = (value) => (value ?? '').split(',').map((v) => v.trim().toLowerCase()).filter(Boolean);

/** @param {string} origin @param {string} method */
function preflight(origin, method) {
  return call(`${url}/api/auth/me`, {
    method: 'OPTIONS',
    headers: {
      Origin: origin,
      'Access-Control-Request-Method': method,
      'Access-Control-Request-Headers': PAGE_HEADERS.join(',').toLowerCase(),
    },
  });
}

describe('CORS', () => {
  test('the page\'s preflight allows its methods and every header it sends', async () => {
    for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) {
      const answer = await preflight(PAGE_ORIGIN, method);
      assert.equal(answer.status, 204, method);
      assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, method);
      assert.ok(listOf(answer.headers.get('access-control-allow-methods')).includes(method.toLowerCase()), method);
      const allowed = listOf(answer.headers.get('access-control-allow-headers'));
      for (const header of PAGE_HEADERS) assert.ok(allowed.includes(header.toLowerCase()), header);
    }
  });

  test('other origins get no grant, in preflights or answers', async () => {
    const token = await issueToken(url, 'u1');
    for (const origin of ['https://evil.example', 'null', 'http://127.0.0.1:5173', 'zorlan://localhost.evil', 'zorlan://other']) {
      const answer = await preflight(origin, 'DELETE');
      assert.notEqual(answer.status, 204, origin);
      assert.equal(answer.headers.get('access-control-allow-origin'), null, origin);
      assert.equal(answer.headers.get('access-control-allow-headers'), null, origin);

      const get = await call(`${url}/api/pets`, { token, headers: { Origin: origin } });
      assert.equal(get.status, 200, origin);
      assert.equal(get.headers.get('access-control-allow-origin'), null, origin);
    }
  });

  test('the page can read answers, refusals included, and the ETag header', async () => {
    const token = await issueToken(url, 'u1');
    const ok = await call(`${url}/api/pets`, { token, headers: { Origin: PAGE_ORIGIN } });
    assert.equal(ok.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
    assert.ok(listOf(ok.headers.get('access-control-expose-headers')).includes('etag'));

    const refused = await call(`${url}/api/pets`, { headers: { Origin: PAGE_ORIGIN } });
    assert.equal(refused.status, 401);
    assert.equal(refused.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
  });
});
