import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const PICTURE = '3f9c2a1e-7b4d-4e8a-9c21-5d6e7f8a9b0c.png';
const GMAIL = `${url}/api/integrations/composio/gmail`;

describe('the campaign banner', () => {
  test('serves our banner and its picture, to anybody, never cached', async () => {
    const answer = await call(`${url}/api/campaign-banner`);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('cache-control'), 'no-store');
    assert.match(answer.json.banner.image_url, new RegExp(`^https://.*/${PICTURE}$`));
    const picture = await fetch(`${url}/api/campaign-banner/assets/${PICTURE}`);
    assert.equal(picture.headers.get('content-type'), 'image/png');
    assert.deepEqual([...new Uint8Array(await picture.arrayBuffer()).subarray(1, 4)], [0x50, 0x4e, 0x47]);
  });

  test('knows no other picture, and no path', async () => {
    for (const name of ['0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.png', '..%2Fpackage.json']) {
      assert.equal((await fetch(`${url}/api/campaign-banner/assets/${name}`)).status, 404, name);
    }
  });

  test('takes a banner from the tests, refusing one the interface would refuse', async () => {
    const set = (banner) => call(`${url}/__test/campaign-banner`, { method: 'POST', body: { banner } });
    const good = { image_url: `https://cdn.example.com/${PICTURE}`, target_url: 'https://example.com/win' };
    for (const [banner, status] of [
      [{ ...good, image_url: `http://cdn.example.com/${PICTURE}` }, 400],
      [{ ...good, target_url: 'http://example.com/win' }, 400],
      [{ ...good, image_url: 'https://cdn.example.com/banner.png' }, 400],
      [null, 200],
      [good, 200],
    ]) {
      assert.equal((await set(banner)).status, status, JSON.stringify(banner));
    }
    assert.deepEqual((await call(`${url}/api/campaign-banner`)).json, { banner: good });
    await call(`${url}/__test/reset`, { method: 'POST' });
  });
});

describe('the Gmail connector', () => {
  test('needs an account, links to the connector host, and follows connect and disconnect', async () => {
    assert.equal((await call(GMAIL)).status, 401);
    const token = await issueToken(url, 'gmail-account');
    assert.deepEqual((await call(GMAIL, { token })).json, { connected: false, issue: null });

    const link = await call(`${GMAIL}/connect`, { method: 'POST', token, body: {} });
    assert.deepEqual(Object.keys(link.json), ['url']);
    assert.equal(new URL(link.json.url).host, 'connect.connector.corvelle.app');

    await call(`${url}/__test/gmail`, { method: 'POST', body: { uid: 'gmail-account', connected: true } });
    assert.equal((await call(GMAIL, { token })).json.connected, true);
    const after = await call(`${GMAIL}/disconnect`, { method: 'POST', token, body: {} });
    assert.deepEqual(after.json, { connected: false, issue: null });
  });
});

describe('the pet media', () => {
  test('serves a pose and a green-screen clip for any pet or companion slot, and nothing else', async () => {
    const pose = await fetch(`${url}/media/pets/0e7d1f1c-5b1a-4d2e-8a1e-1f7e2a9b3c4d/idle_pose.png`);
    assert.equal(pose.headers.get('content-type'), 'image/png');
    const clip = await fetch(`${url}/media/companions/0440456d-7e77-4441-8afb-9d45a9bcc141/idle.mp4`);
    assert.equal(clip.headers.get('content-type'), 'video/mp4');
    // An MP4 opens with its "ftyp" box.
    assert.equal(Buffer.from(await clip.arrayBuffer()).subarray(4, 8).toString(), 'ftyp');
    for (const path of ['/media/pets/p1/idle.gif', '/media/pets/p1/.mp4', '/media/pets/p%2F..%2F/idle.mp4']) {
      assert.equal((await fetch(`${url}${path}`)).status, 404, path);
    }
  });
});
