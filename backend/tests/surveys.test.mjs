import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer } from '../server.mjs';
import { SECRET, call, issueToken, startTestServer, temporaryFolder } from './support.mjs';

const { url } = await startTestServer();
const eligibility = `${url}/api/surveys/treats-skills/eligibility`;

const PET = '0e7d1f1c-5b1a-4d2e-8a1e-1f7e2a9b3c4d';
/** @param {number} n */
const intent = (n) => `3f1c1a52-8f0e-4b59-9a53-${String(n).padStart(12, '0')}`;
/** @param {number} n @param {string} skillId */
const use = (n, skillId = 'sit') => ({ action: 'record-skill-use', intentId: intent(n), petId: PET, skillId });

const FIELDS = ['eligible', 'qualifiedAt', 'submittedAt', 'onboardingCompleted', 'learnedNonOnboardingSkillCount', 'completedSkillUseCount'];
const FRESH = {
  eligible: false,
  qualifiedAt: null,
  submittedAt: null,
  onboardingCompleted: false,
  learnedNonOnboardingSkillCount: 0,
  completedSkillUseCount: 0,
};

let accounts = 0;
async function freshAccount() {
  accounts += 1;
  return issueToken(url, `survey-account-${accounts}`);
}

/** @param {string} token @param {unknown} body */
async function post(token, body) {
  return call(eligibility, { method: 'POST', token, body });
}

describe('the Treats & Skills eligibility', () => {
  test('of a new account: not eligible, nothing counted, exactly the schema fields, never cached', async () => {
    const answer = await call(eligibility, { token: await freshAccount() });
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('cache-control'), 'no-store');
    assert.deepEqual(Object.keys(answer.json), FIELDS);
    assert.deepEqual(answer.json, FRESH);
  });

  test('needs a valid token for both methods', async () => {
    assert.equal((await call(eligibility)).status, 401);
    assert.equal((await call(eligibility, { method: 'POST', body: { action: 'submit' } })).status, 401);
    assert.equal((await call(eligibility, { token: 'not-a-token' })).status, 401);
  });

  test('qualifies the account at its second use, counting a repeated intent once', async () => {
    const token = await freshAccount();
    const first = await post(token, use(1));
    assert.equal(first.status, 200, first.text);
    assert.deepEqual(first.json, { ...FRESH, onboardingCompleted: true, completedSkillUseCount: 1 });

    const retried = await post(token, use(1));
    assert.deepEqual(retried.json, first.json);

    const second = await post(token, use(2, 'beg'));
    assert.equal(second.json.eligible, true);
    assert.equal(second.json.completedSkillUseCount, 2);
    assert.equal(second.json.learnedNonOnboardingSkillCount, 1);
    assert.ok(!Number.isNaN(Date.parse(second.json.qualifiedAt)), second.json.qualifiedAt);

    // A later use keeps the first qualification time.
    const third = await post(token, use(3));
    assert.equal(third.json.qualifiedAt, second.json.qualifiedAt);
    assert.equal(third.json.learnedNonOnboardingSkillCount, 1);
    assert.deepEqual((await call(eligibility, { token })).json, third.json);
  });

  test('a submission ends the eligibility and keeps its first time', async () => {
    const token = await freshAccount();
    await post(token, use(1));
    await post(token, use(2));
    const submitted = await post(token, { action: 'submit' });
    assert.equal(submitted.status, 200, submitted.text);
    assert.equal(submitted.json.eligible, false);
    assert.ok(!Number.isNaN(Date.parse(submitted.json.submittedAt)));
    const again = await post(token, { action: 'submit' });
    assert.equal(again.json.submittedAt, submitted.json.submittedAt);
  });

  test('keeps each account its own', async () => {
    const one = await freshAccount();
    const other = await freshAccount();
    await post(one, use(1));
    await post(one, use(2));
    assert.deepEqual((await call(eligibility, { token: other })).json, FRESH);
  });

  test('is forgotten with the account', async () => {
    const token = await freshAccount();
    await post(token, use(1));
    assert.equal((await call(`${url}/api/auth/me`, { method: 'DELETE', token })).status, 200);
    const uid = `survey-account-${accounts}`;
    const fresh = await issueToken(url, uid);
    assert.deepEqual((await call(eligibility, { token: fresh })).json, FRESH);
  });

  const invalid = [
    ['no action', {}, ['action']],
    ['an unknown action', { action: 'reset' }, ['action']],
    ['a submission with another field', { action: 'submit', intentId: intent(1) }, ['intentId']],
    ['a use without a skill', { ...use(1), skillId: undefined }, ['skillId']],
    ['a use with an empty skill', { ...use(1), skillId: ' ' }, ['skillId']],
    ['a use with a numeric skill', { ...use(1), skillId: 4 }, ['skillId']],
    ['a use whose intent is not a UUID', { ...use(1), intentId: 'intent-1' }, ['intentId']],
    ['a use whose pet is not a UUID', { ...use(1), petId: 'mochi' }, ['petId']],
    ['a use with another field', { ...use(1), count: 5 }, ['count']],
    ['a list', [use(1)], []],
  ];
  for (const [name, body, path] of invalid) {
    test(`refuses ${name} and counts nothing`, async () => {
      const token = await freshAccount();
      const answer = await post(token, body);
      assert.equal(answer.status, 400, answer.text);
      assert.equal(answer.json.error.code, 'invalid_request');
      assert.deepEqual(answer.json.error.issues.map((/** @type {any} */ issue) => issue.path), [path]);
      assert.deepEqual((await call(eligibility, { token })).json, FRESH);
    });
  }

  test('refuses a body that is not a JSON object', async () => {
    const token = await freshAccount();
    for (const [type, body] of [['text/plain', 'submit'], ['application/json', '{"action": "sub']]) {
      const response = await fetch(eligibility, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': type },
        body,
      });
      assert.equal(response.status, 400, type);
    }
    assert.deepEqual((await call(eligibility, { token })).json, FRESH);
  });
});

describe('the Treats & Skills survey in the data file', () => {
  test('survives a restart', async () => {
    const folder = await temporaryFolder();
    const dataFile = join(folder, 'data.json');
    const start = () => startServer({ port: 0, testMode: true, tokenSecret: SECRET, dataFile });
    const first = await start();
    let before;
    try {
      const token = await issueToken(first.url, 'keeper');
      await call(`${first.url}/api/surveys/treats-skills/eligibility`, { method: 'POST', token, body: use(1) });
      before = (await call(`${first.url}/api/surveys/treats-skills/eligibility`, { method: 'POST', token, body: use(2) })).json;
    } finally {
      await first.close();
    }
    const saved = JSON.parse(await readFile(dataFile, 'utf8'));
    assert.deepEqual(saved.accounts.keeper.pets, []);
    assert.equal(saved.accounts.keeper.treatsSkillsSurvey.uses.length, 2);

    const second = await start();
    try {
      const token = await issueToken(second.url, 'keeper');
      assert.deepEqual((await call(`${second.url}/api/surveys/treats-skills/eligibility`, { token })).json, before);
    } finally {
      await second.close();
    }
  });

  test('that is malformed stops the start', async () => {
    const folder = await temporaryFolder();
    const malformed = [
      { uses: 'many', qualifiedAt: null, submittedAt: null },
      { uses: [{ intentId: 'x', petId: PET, skillId: 'sit' }], qualifiedAt: null, submittedAt: null },
      { uses: [{ action: 'submit' }], qualifiedAt: null, submittedAt: null },
      { uses: [], qualifiedAt: 'yesterday', submittedAt: null },
    ];
    for (const [index, survey] of malformed.entries()) {
      const dataFile = join(folder, `bad-${index}.json`);
      await writeFile(dataFile, JSON.stringify({ version: 1, accounts: { u1: { pets: [], treatsSkillsSurvey: survey } }, revokedAt: {} }));
      await assert.rejects(startServer({ port: 0, testMode: true, tokenSecret: SECRET, dataFile }), /treatsSkillsSurvey/);
    }
  });
});
