import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { call, startTestServer, temporaryFolder } from './support.mjs';

const folder = await temporaryFolder();
const payload = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));
await writeFile(join(folder, 'corvelle-3.1.2-linux-x86_64.tar.gz'), payload);
await writeFile(join(folder, '3.1.2.json'), JSON.stringify({
  version: '3.1.2', file: 'corvelle-3.1.2-linux-x86_64.tar.gz', signature: 'c2ln', date: '2026-12-01',
}));
// Newer releases whose numbers sort differently as text: 3.10.0 is the newest.
for (const version of ['3.9.0', '3.10.0']) {
  await writeFile(join(folder, `corvelle-${version}-linux-x86_64.tar.gz`), payload);
  await writeFile(join(folder, `${version}.json`), JSON.stringify({
    version, file: `corvelle-${version}-linux-x86_64.tar.gz`, signature: 'c2ln',
  }));
}
const { url } = await startTestServer({ releasesDir: folder });
const FEED = `${url}/api/app/update/linux/x86_64/3.1.1`;
/** @param {string} current */
const feedFor = (current) => `${url}/api/app/update/linux/x86_64/${current}`;

/** @param {object} body */
async function control(body) {
  const reply = await call(`${url}/__test/updates`, { method: 'POST', body });
  assert.equal(reply.status, 200, reply.text);
}

/**
 * The raw answer to a payload request; without `readBody` only its head (fetch would try to
 * decode a body labelled gzip).
 * @param {Record<string, string>} [headers]
 */
async function payloadAnswer(headers = {}, readBody = true) {
  const response = await fetch(`${url}/api/app/update-payloads/corvelle-3.1.2-linux-x86_64.tar.gz`, { headers });
  const body = readBody ? Buffer.from(await response.arrayBuffer()) : (await response.body?.cancel(), null);
  return { status: response.status, headers: response.headers, body };
}

describe('the update feed', () => {
  test('offers the newest release newer than the asking copy, and nothing to that release', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    const cases = [
      ['3.1.1', '3.10.0'],
      ['3.9.9', '3.10.0'],
      ['3.10.0', null],
      ['4.0.0', null],
    ];
    for (const [current, offered] of cases) {
      const answer = await call(feedFor(current));
      if (offered === null) {
        assert.equal(answer.status, 204, current);
      } else {
        assert.equal(answer.status, 200, current);
        assert.equal(answer.json.version, offered, current);
      }
    }
  });

  test('offers what a test chose instead: nothing, or one release, until a reset', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    await control({ offer: null });
    assert.equal((await call(FEED)).status, 204);
    await control({ offer: '3.1.2' });
    const offered = await call(FEED);
    assert.equal(offered.status, 200);
    assert.equal(offered.json.version, '3.1.2');
    assert.equal(offered.json.signature, 'c2ln');
    assert.match(offered.json.url, /\/api\/app\/update-payloads\/corvelle-3\.1\.2-linux-x86_64\.tar\.gz$/);
    await control({ feedStatus: 503 });
    assert.equal((await call(FEED)).status, 503);
    await call(`${url}/__test/reset`, { method: 'POST' });
    assert.equal((await call(FEED)).json.version, '3.10.0');
  });
});

describe('the payload', () => {
  test('is served whole with a strong tag and resumed from a range only under the same tag', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    const whole = await payloadAnswer();
    assert.equal(whole.status, 200);
    assert.deepEqual(whole.body, payload);
    assert.equal(whole.headers.get('content-length'), '1000');
    assert.equal(whole.headers.get('content-encoding'), null);
    const etag = whole.headers.get('etag');
    assert.match(etag, /^"[0-9a-f]{32}"$/);

    const rest = await payloadAnswer({ Range: 'bytes=400-', 'If-Range': etag });
    assert.equal(rest.status, 206);
    assert.equal(rest.headers.get('content-range'), 'bytes 400-999/1000');
    assert.deepEqual(rest.body, payload.subarray(400));

    assert.equal((await payloadAnswer({ Range: 'bytes=400-', 'If-Range': '"other"' })).status, 200);
    const beyond = await payloadAnswer({ Range: 'bytes=1000-' });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.headers.get('content-range'), 'bytes */1000');
  });

  test('misbehaves as a test asks', async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    await control({ faults: { weakEtag: true, contentEncoding: 'gzip', noLength: true } });
    const odd = await payloadAnswer({}, false);
    assert.match(odd.headers.get('etag'), /^W\//);
    assert.equal(odd.headers.get('content-encoding'), 'gzip');
    assert.equal(odd.headers.get('content-length'), null);

    await control({ faults: { ignoreRange: true } });
    assert.equal((await payloadAnswer({ Range: 'bytes=10-' })).status, 200);
    await control({ faults: { wrongContentRange: true } });
    assert.equal((await payloadAnswer({ Range: 'bytes=10-' })).headers.get('content-range'), 'bytes 9-999/1000');

    await control({ faults: { dropAfter: 100 } });
    await assert.rejects(payloadAnswer());
  });

  test('only files a release names are served', async () => {
    const reply = await call(`${url}/api/app/update-payloads/3.1.2.json`);
    assert.equal(reply.status, 404);
  });
});
