import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { addOverride, call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer();

describe('error envelopes', () => {
  const issues = [{ path: ['pets', 0, 'name'], message: 'is required' }];
  const cases = [
    {
      name: 'the object form with code and issues',
      override: { status: 422, form: 'object', message: 'Check the pet', code: 'invalid_pet', issues },
      body: { error: { message: 'Check the pet', code: 'invalid_pet', issues } },
    },
    { name: 'the object form by default', override: { status: 409, message: 'Busy' }, body: { error: { message: 'Busy' } } },
    { name: '"error" as plain text', override: { status: 400, form: 'string', message: 'nope' }, body: { error: 'nope' } },
    { name: 'a top-level "message"', override: { status: 500, form: 'message', message: 'x' }, body: { message: 'x' } },
    { name: 'the status text when no message is given', override: { status: 503 }, body: { error: { message: 'Service Unavailable' } } },
    { name: 'a body given verbatim', override: { status: 418, body: { teapot: true } }, body: { teapot: true } },
  ];

  for (const { name, override, body } of cases) {
    test(`a forced answer in ${name}`, async () => {
      await addOverride(url, { path: '/api/pets', times: 1, ...override });
      // No token: forced answers come before authentication.
      const answer = await call(`${url}/api/pets`);
      assert.equal(answer.status, override.status);
      assert.match(answer.headers.get('content-type') ?? '', /^application\/json/);
      assert.deepEqual(answer.json, body);
    });
  }

  test('an unknown route answers 404 in the envelope', async () => {
    for (const [method, path] of [['GET', '/api/nothing-here'], ['PUT', '/api/pets'], ['GET', '/']]) {
      const answer = await call(`${url}${path}`, { method, token: await issueToken(url, 'u1') });
      assert.equal(answer.status, 404, `${method} ${path}`);
      assert.equal(typeof answer.json.error.message, 'string', `${method} ${path}`);
    }
  });

  test('a body that is not JSON and a body that fails the schema answer 400 in the envelope', async () => {
    const broken = await fetch(`${url}/__test/tokens`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"uid":',
    });
    assert.equal(broken.status, 400);
    assert.equal(typeof (await broken.json()).error.message, 'string');

    for (const [body, path] of [[{ uid: 'a b' }, ['uid']], [{ uid: 'ok', extra: 1 }, ['extra']], [{}, ['uid']]]) {
      const invalid = await call(`${url}/__test/tokens`, { method: 'POST', body });
      assert.equal(invalid.status, 400);
      assert.equal(invalid.json.error.code, 'invalid_request');
      assert.deepEqual(invalid.json.error.issues.map((/** @type {any} */ i) => i.path), [path]);
      assert.equal(typeof invalid.json.error.issues[0].message, 'string');
    }
  });
});
