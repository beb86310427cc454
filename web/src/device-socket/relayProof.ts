// How a relay reached without TLS (a plain ws address on this machine) shows that it is the
// build's own relay and not some program that took its port: its "cloud.hello_ack" carries
// `relayProof`, an ECDSA P-256 signature over the hello's fresh id, the device and the account
// the relay verified, made with the relay's private key. The build holds only the public half.
// "cloud.hello_ack" allows fields of the relay's own, so a relay that does not sign still speaks
// the same protocol; it is only never trusted over a plain socket.

export const RELAY_PROOF_CONTEXT = 'canonical-v1 relay proof';

export interface RelayProofContext {
  // The id of the "device.hello" the acknowledgement answers: chosen afresh for every hello.
  helloId: string;
  deviceId: string;
  // The account whose token opened the connection.
  account: string;
}

// The exact text the relay signs (UTF-8).
export function relayProofMessage(context: RelayProofContext): string {
  return `${RELAY_PROOF_CONTEXT}\n${context.helloId}\n${context.deviceId}\n${context.account}`;
}

// Checks one acknowledgement's proof; false for anything missing, malformed or wrong.
export type RelayProofCheck = (proof: unknown, context: RelayProofContext) => Promise<boolean>;

const ECDSA_P256 = { name: 'ECDSA', namedCurve: 'P-256' } as const;
// A raw P-256 signature (r then s) is 64 bytes: 86 Base64url characters without padding.
const SIGNATURE_CHARS = 86;

function base64Bytes(text: string): Uint8Array<ArrayBuffer> | null {
  const standard = text.replace(/-/g, '+').replace(/_/g, '/');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(standard)) {
    return null;
  }
  try {
    const binary = atob(standard);
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

// The checker for a relay whose public key is `spkiBase64` (standard Base64 of the DER
// SubjectPublicKeyInfo); null when the text is not such a key.
export async function relayProofCheck(spkiBase64: string): Promise<RelayProofCheck | null> {
  const der = base64Bytes(spkiBase64.trim());
  if (der === null || der.length === 0) {
    return null;
  }
  let key: CryptoKey;
  try {
    key = await crypto.subtle.importKey('spki', der, ECDSA_P256, false, ['verify']);
  } catch {
    return null;
  }
  return async (proof, context) => {
    if (typeof proof !== 'string' || proof.length !== SIGNATURE_CHARS) {
      return false;
    }
    const signature = base64Bytes(proof);
    if (signature === null || signature.length !== 64) {
      return false;
    }
    try {
      return await crypto.subtle.verify(
        { name: 'ECDSA', hash: 'SHA-256' },
        key,
        signature,
        new TextEncoder().encode(relayProofMessage(context)),
      );
    } catch {
      return false;
    }
  };
}
