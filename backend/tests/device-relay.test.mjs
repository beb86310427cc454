import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { generateKeyPairSync, verify } from 'node:crypto';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEVICE_CAPABILITIES } from '../lib/device-relay/capabilities.mjs';
import { STREAM_CAPABILITIES } from '../lib/assistant/turn-stream.mjs';
import { relayProofMessage } from '../lib/device-relay/proof.mjs';
import { call, issueToken, startTestServer, temporaryFolder } from './support.mjs';
import { relayClients } from './relay-client.mjs';

const { url } = await startTestServer();

const { connect, signedInDevice } = relayClients(url);

describe('the device relay', () => {
  test('a bad, expired or revoked token gets "cloud.auth_error" and a close', async () => {
    const revokedToken = await issueToken(url, 'revokedUser1');
    await call(`${url}/__test/revocations`, { method: 'POST', body: { uid: 'revokedUser1' } });
    const cases = [
      ['not-a-token', 'invalid-token'],
      ['x'.repeat(16385), 'invalid-token'],
      [revokedToken, 'token-revoked'],
      [await issueToken(url, 'expiredUser1', -60), 'token-expired'],
    ];
    for (const [token, code] of cases) {
      const client = await connect();
      const closed = once(client.socket, 'close');
      client.send({ type: 'client.authenticate', token });
      const error = await client.next('cloud.auth_error');
      assert.equal(error.code, code);
      assert.ok(error.id && error.timestamp);
      const [closeCode] = await closed;
      assert.equal(closeCode, 1008);
    }
  });

  test('frames before authentication get no answer, and the device is not listed', async () => {
    const client = await connect();
    client.send({ type: 'device.hello', id: 'h', timestamp: 't', deviceId: 'd_anon' });
    client.send({ type: 'device.heartbeat', id: 'b', timestamp: 't', deviceId: 'd_anon' });
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.deepEqual(client.received, []);
    const devices = (await call(`${url}/__test/device-relay/devices`)).json.devices;
    assert.ok(!devices.some((/** @type {any} */ d) => d.hello?.deviceId === 'd_anon'));
    client.socket.close();
  });

  test('hello is answered with the capabilities; heartbeats and results are acknowledged', async () => {
    const device = await signedInDevice();
    const ack = await device.next('cloud.hello_ack');
    assert.equal(ack.inReplyTo, 'hello-1');
    assert.deepEqual(ack.capabilities, [...DEVICE_CAPABILITIES, ...STREAM_CAPABILITIES]);
    assert.equal(DEVICE_CAPABILITIES.length, 56);
    device.send({ type: 'device.heartbeat', id: 'hb', timestamp: 't', deviceId: 'd_test' });
    await device.next('cloud.heartbeat_ack');
    device.send({ type: 'invocation.result', id: 'r', timestamp: 't', invocationId: 'inv-9', success: true, data: { success: true, data: 1 } });
    assert.equal((await device.next('cloud.result_ack')).invocationId, 'inv-9');
    device.socket.close();
  });

  test('the control API sends invocations, both push shapes, auth errors and tests, and logs what arrived without the token', async () => {
    const device = await signedInDevice('relayUser02');
    const base = `${url}/__test/device-relay/devices/${device.connectionId}`;
    const sent = await call(`${base}/invocations`, { method: 'POST', body: { capabilityId: 'fs.list', args: { path: '~' }, invocationId: 'inv-1', timeoutMs: 5000 } });
    assert.equal(sent.status, 200);
    const request = await device.next('invocation.request');
    assert.deepEqual({ ...request, id: undefined, timestamp: undefined }, { type: 'invocation.request', id: undefined, timestamp: undefined, invocationId: 'inv-1', capabilityId: 'fs.list', args: { path: '~' }, timeoutMs: 5000 });

    await call(`${base}/pushes`, { method: 'POST', body: { payload: { event: 'reminder.due.v1', data: {} }, originId: 'o-1' } });
    await call(`${base}/pushes`, { method: 'POST', body: { capabilityId: 'pet_home_den_update', args: { pet_id: 'p1' } } });
    assert.equal((await call(`${base}/pushes`, { method: 'POST', body: {} })).status, 400);
    await call(`${base}/auth-errors`, { method: 'POST', body: { code: 'token-expired' } });
    await call(`${base}/tests`, { method: 'POST' });
    await device.next('cloud.test');
    const pushes = device.received.filter((frame) => frame.type === 'event.push');
    assert.deepEqual(pushes.map((frame) => frame.payload ?? frame.capabilityId), [{ event: 'reminder.due.v1', data: {} }, 'pet_home_den_update']);
    assert.equal(pushes[0].origin_id, 'o-1');
    assert.equal((await device.next('cloud.auth_error')).code, 'token-expired');

    const frames = (await call(`${url}/__test/device-relay/frames`)).json.frames
      .filter((/** @type {any} */ entry) => entry.connectionId === device.connectionId)
      .map((/** @type {any} */ entry) => entry.frame);
    assert.deepEqual(frames[0], { type: 'client.authenticate' });
    assert.equal(frames[1].type, 'device.hello');
    assert.equal((await call(`${url}/__test/device-relay/devices/999/invocations`, { method: 'POST', body: { capabilityId: 'fs.list' } })).status, 404);
    device.socket.close();
  });

  test('withheld acknowledgements, unanswered heartbeats and a dropped connection', async () => {
    const device = await signedInDevice('relayUser03');
    const behaviour = await call(`${url}/__test/device-relay/behaviour`, { method: 'PUT', body: { answerHeartbeats: false, acknowledgeResults: false } });
    assert.deepEqual(behaviour.json, { answerHeartbeats: false, acknowledgeResults: false, hello: 'proved', invokeOnHello: null });
    device.send({ type: 'device.heartbeat', id: 'hb', timestamp: 't', deviceId: 'd_test' });
    device.send({ type: 'invocation.result', id: 'r', timestamp: 't', invocationId: 'inv-2', success: true, data: {} });
    // The relay answers in order: a test frame sent after both proves neither was answered.
    await call(`${url}/__test/device-relay/devices/${device.connectionId}/tests`, { method: 'POST' });
    await device.next('cloud.test');
    assert.ok(!device.received.some((frame) => frame.type === 'cloud.heartbeat_ack' || frame.type === 'cloud.result_ack'));

    const closed = once(device.socket, 'close');
    assert.equal((await call(`${url}/__test/device-relay/devices/${device.connectionId}`, { method: 'DELETE' })).status, 200);
    await closed;
    await call(`${url}/__test/reset`, { method: 'POST' });
    assert.deepEqual((await call(`${url}/__test/device-relay/behaviour`, { method: 'PUT', body: {} })).json, { answerHeartbeats: true, acknowledgeResults: true, hello: 'proved', invokeOnHello: null });
    assert.deepEqual((await call(`${url}/__test/device-relay/frames`)).json.frames, []);
  });
});

describe('the device relay with a proof key', async () => {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const keyFile = join(await temporaryFolder(), 'relay.key');
  await writeFile(keyFile, privateKey.export({ type: 'pkcs8', format: 'pem' }), { mode: 0o600 });
  const proved = await startTestServer({ relayKeyFile: keyFile });
  const clients = relayClients(proved.url);
  const behave = (hello) => call(`${proved.url}/__test/device-relay/behaviour`, { method: 'PUT', body: { hello } });
  const proofValid = (proof, helloId, account) =>
    verify('sha256', Buffer.from(relayProofMessage({ helloId, deviceId: 'd_proof', account })), { key: publicKey, dsaEncoding: 'ieee-p1363' }, Buffer.from(proof, 'base64url'));

  /** Authenticates as `uid`, says hello with `helloId`, then shows the relay a test frame. */
  async function hello(uid, helloId) {
    const client = await clients.connect();
    client.send({ type: 'client.authenticate', token: await issueToken(proved.url, uid) });
    client.send({ type: 'device.hello', id: helloId, timestamp: new Date().toISOString(), deviceId: 'd_proof', protocol: 'canonical-v1', platform: 'linux', appVersion: '1.0.0', grantedRoots: [], usageNotifications: true });
    // Frames are answered in order: once the heartbeat's answer is in, so is any hello answer.
    client.send({ type: 'device.heartbeat', id: 'hb', timestamp: 't', deviceId: 'd_proof' });
    await client.next('cloud.heartbeat_ack');
    client.socket.close();
    return client.received.find((frame) => frame.type === 'cloud.hello_ack');
  }

  test('signs each hello for its id, device and account; a test can make it leave the proof out, sign another hello or say nothing', async () => {
    const ack = await hello('proofUser1', 'hello-a');
    assert.ok(proofValid(ack.relayProof, 'hello-a', 'proofUser1'));
    assert.ok(!proofValid(ack.relayProof, 'hello-b', 'proofUser1'), 'bound to the hello');
    assert.ok(!proofValid(ack.relayProof, 'hello-a', 'proofUser2'), 'bound to the account');

    await behave('unproved');
    assert.equal((await hello('proofUser1', 'hello-c')).relayProof, undefined);
    await behave('wrong-proof');
    assert.ok(!proofValid((await hello('proofUser1', 'hello-d')).relayProof, 'hello-d', 'proofUser1'));
    await behave('silent');
    assert.equal(await hello('proofUser1', 'hello-e'), undefined);
    // A relay in a hurry: a call right behind the hello's answer (or right after the hello).
    await call(`${proved.url}/__test/device-relay/behaviour`, { method: 'PUT', body: { hello: 'unproved', invokeOnHello: 'device.info' } });
    const hurried = await clients.connect();
    hurried.send({ type: 'client.authenticate', token: await issueToken(proved.url, 'proofUser1') });
    hurried.send({ type: 'device.hello', id: 'hello-g', timestamp: 't', deviceId: 'd_proof' });
    const request = await hurried.next('invocation.request');
    assert.equal(request.capabilityId, 'device.info');
    const ackAt = hurried.received.findIndex((frame) => frame.type === 'cloud.hello_ack');
    assert.ok(ackAt >= 0 && ackAt < hurried.received.indexOf(request), 'the call comes right behind the answer');
    hurried.socket.close();
    await call(`${proved.url}/__test/reset`, { method: 'POST' });
    assert.ok(proofValid((await hello('proofUser1', 'hello-f')).relayProof, 'hello-f', 'proofUser1'));
  });

  test('a relay without a key signs nothing; a key that is not P-256 stops the start', async () => {
    const plain = await relayClients(url).signedInDevice('proofUser3');
    assert.equal((await plain.next('cloud.hello_ack')).relayProof, undefined);
    plain.socket.close();
    const rsaFile = join(await temporaryFolder(), 'rsa.key');
    const rsa = generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey;
    await writeFile(rsaFile, rsa.export({ type: 'pkcs8', format: 'pem' }));
    await assert.rejects(startTestServer({ relayKeyFile: rsaFile }), /not a P-256 private key/);
  });
});
