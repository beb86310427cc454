import { createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';

/**
 * The relay's proof that it is the build's own relay, for clients that reach it over a plain
 * (ws) socket: an ECDSA P-256 signature, raw r then s in Base64url, over the client's hello id,
 * its device id and the account the relay verified. The client holds the public half
 * (web/src/device-socket/relayProof.ts); the text signed must stay the same on both sides.
 */
export const RELAY_PROOF_CONTEXT = 'canonical-v1 relay proof';

/** @param {{helloId: string, deviceId: string, account: string}} context */
export function relayProofMessage({ helloId, deviceId, account }) {
  return `${RELAY_PROOF_CONTEXT}\n${helloId}\n${deviceId}\n${account}`;
}

/**
 * @param {import('node:crypto').KeyObject} key
 * @param {{helloId: string, deviceId: string, account: string}} context
 */
export function signRelayProof(key, context) {
  return sign('sha256', Buffer.from(relayProofMessage(context), 'utf8'), { key, dsaEncoding: 'ieee-p1363' })
    .toString('base64url');
}

/**
 * The private key of a PEM file; only a P-256 key is taken.
 * @param {string} path
 */
export function readRelayProofKey(path) {
  const key = createPrivateKey(readFileSync(path));
  if (key.asymmetricKeyType !== 'ec' || key.asymmetricKeyDetails?.namedCurve !== 'prime256v1') {
    throw new Error(`${path} is not a P-256 private key`);
  }
  return key;
}
