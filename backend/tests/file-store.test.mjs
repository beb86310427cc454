import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { call, issueToken, startTestServer } from './support.mjs';

const server = await startTestServer();
const base = server.url;
const BUCKET = 'demo-corvelle.appspot.com';

/** @param {string} name @param {string} token @param {Buffer} bytes */
function upload(name, token, bytes, contentType = 'application/pdf') {
  return fetch(`${base}/v0/b/${BUCKET}/o?uploadType=media&name=${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { Authorization: `Firebase ${token}`, 'Content-Type': contentType },
    body: bytes,
  });
}

test('an upload into the account\'s own folder is stored and its download link returns the bytes', async () => {
  const token = await issueToken(base, 'u1');
  const bytes = Buffer.from('%PDF-1.4 quarterly figures\n');
  const name = 'users/u1/agent-inbox/1700000000000-Quarterly report.pdf';
  const answer = await upload(name, token, bytes);
  assert.equal(answer.status, 200);
  const body = await answer.json();
  assert.equal(typeof body.downloadTokens, 'string');
  assert.equal(body.name, name);

  const download = await fetch(`${base}/v0/b/${BUCKET}/o/${encodeURIComponent(name)}?alt=media&token=${body.downloadTokens}`);
  assert.equal(download.status, 200);
  assert.equal(download.headers.get('content-type'), 'application/pdf');
  assert.deepEqual(Buffer.from(await download.arrayBuffer()), bytes);

  const wrongToken = await call(`${base}/v0/b/${BUCKET}/o/${encodeURIComponent(name)}?alt=media&token=nope`);
  assert.equal(wrongToken.status, 403);

  const { received } = (await call(`${base}/__test/file-store/received`)).json;
  const last = received.at(-1);
  assert.deepEqual(last, {
    bucket: BUCKET, name, contentType: 'application/pdf', size: bytes.length,
    sha256: createHash('sha256').update(bytes).digest('hex'), scheme: 'Firebase',
  });
});

test('an upload needs a valid token and the account\'s own "users/{uid}/" prefix', async () => {
  const token = await issueToken(base, 'u1');
  const cases = [
    { name: 'users/u2/agent-inbox/1-a.txt', token, status: 403 },
    { name: 'pets/u1/a.txt', token, status: 403 },
    { name: 'users/u1/../u2/a.txt', token, status: 403 },
    { name: 'users/u1/agent-inbox/1-a.txt', token: 'not-a-token', status: 401 },
  ];
  for (const { name, token: sent, status } of cases) {
    const answer = await upload(name, sent, Buffer.from('x'), 'text/plain');
    assert.equal(answer.status, status, name);
    const body = await answer.json();
    assert.equal(typeof body.error.message, 'string');
  }
  const bearer = await fetch(`${base}/v0/b/${BUCKET}/o?uploadType=media&name=users%2Fu1%2Fa`, {
    method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: 'x',
  });
  assert.equal(bearer.status, 401);
});

test('a test can set the refusals the real store gives', async () => {
  const token = await issueToken(base, 'u1');
  const expected = [
    [401, 'application/json'],
    [403, 'application/json'],
    [413, 'text/plain'],
    [502, 'text/html'],
  ];
  for (const [status, type] of expected) {
    assert.equal((await call(`${base}/__test/file-store/refusal`, { method: 'POST', body: { status } })).status, 200);
    const answer = await upload('users/u1/agent-inbox/1-a.txt', token, Buffer.from('x'), 'text/plain');
    assert.equal(answer.status, status);
    assert.ok(answer.headers.get('content-type').startsWith(type), `${status}: ${answer.headers.get('content-type')}`);
  }
  await call(`${base}/__test/file-store/refusal`, { method: 'POST', body: { status: null } });
  assert.equal((await upload('users/u1/agent-inbox/1-a.txt', token, Buffer.from('x'), 'text/plain')).status, 200);
  assert.equal((await call(`${base}/__test/file-store/refusal`, { method: 'POST', body: { status: 500 } })).status, 400);
});
