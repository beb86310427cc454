// The page's check against the local back end's own signer: both sides must sign and read the
// very same text, or the local relay is never trusted.
import { generateKeyPairSync, type KeyObject } from 'node:crypto';
import { describe, expect, it } from 'vitest';

import { relayProofCheck, type RelayProofContext } from './relayProof';

// The back end's signer, plain JavaScript read as data (no types for it here).
const signerPath = new URL('../../../backend/lib/device-relay/proof.mjs', import.meta.url).href;
const { signRelayProof } = (await import(/* @vite-ignore */ signerPath)) as {
  signRelayProof(key: KeyObject, context: RelayProofContext): string;
};

function keyPair(): { privateKey: KeyObject; spki: string } {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  return { privateKey, spki: publicKey.export({ type: 'spki', format: 'der' }).toString('base64') };
}

const context = { helloId: 'frame-7', deviceId: 'd_0123456789abcdef0123456789abcdef', account: 'alice' };

describe('the relay proof', () => {
  it('accepts the relay key\'s signature over this hello, device and account, and nothing else', async () => {
    const relay = keyPair();
    const impostor = keyPair();
    const check = await relayProofCheck(relay.spki);
    expect(check).not.toBeNull();
    const good = signRelayProof(relay.privateKey, context);
    expect(await check!(good, context)).toBe(true);

    const flipped = `${good.slice(0, 10)}${good[10] === 'A' ? 'B' : 'A'}${good.slice(11)}`;
    const refused: [string, unknown, typeof context][] = [
      ['another key', signRelayProof(impostor.privateKey, context), context],
      ['another hello', good, { ...context, helloId: 'frame-8' }],
      ['another account', good, { ...context, account: 'bob' }],
      ['another device', good, { ...context, deviceId: 'd_other' }],
      ['a changed signature', flipped, context],
      ['no proof', undefined, context],
      ['not text', 42, context],
      ['too short', good.slice(1), context],
      ['not Base64url', `${good.slice(0, -1)}*`, context],
    ];
    for (const [name, proof, asked] of refused) {
      expect(await check!(proof, asked), name).toBe(false);
    }
  });

  it.each([['empty', ''], ['not Base64', 'not a key!'], ['not a key', btoa('hello')]])(
    'a setting that is %s gives no check',
    async (_name, setting) => {
      expect(await relayProofCheck(setting)).toBeNull();
    },
  );
});
