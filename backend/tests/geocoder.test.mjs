import { test } from 'node:test';
import assert from 'node:assert/strict';
import { call, startTestServer } from './support.mjs';

const server = await startTestServer();
const geocoder = `${server.url}/stand-in/geocoder`;

test('a search answers the fixed places whose name holds the query, up to the limit', async () => {
  const paris = await call(`${geocoder}/search?q=++paris++&format=jsonv2&limit=3`);
  assert.equal(paris.status, 200);
  assert.equal(paris.json.length, 1);
  assert.equal(paris.json[0].type, 'city');
  assert.equal(typeof paris.json[0].lat, 'string');
  assert.equal(paris.json[0].display_name.startsWith('Paris'), true);

  assert.deepEqual((await call(`${geocoder}/search?q=Atlantis&format=jsonv2&limit=3`)).json, []);
  const everywhere = await call(`${geocoder}/search?q=%2C&format=jsonv2&limit=2`);
  assert.equal(everywhere.json.length, 2);
  assert.equal((await call(`${geocoder}/search?q=paris&format=json&limit=3`)).status, 400);
});

test('a reverse look-up answers the nearest place, or the service\'s error object at sea', async () => {
  const berlin = await call(`${geocoder}/reverse?lat=52.52&lon=13.41&format=jsonv2`);
  assert.equal(berlin.status, 200);
  assert.equal(berlin.json.display_name, 'Berlin, Deutschland');
  const sea = await call(`${geocoder}/reverse?lat=0&lon=-30&format=jsonv2`);
  assert.equal(sea.status, 200);
  assert.deepEqual(sea.json, { error: 'Unable to geocode' });
  assert.equal((await call(`${geocoder}/reverse?lat=north&lon=1&format=jsonv2`)).status, 400);
});
