// One conditional GET of a species' playback manifest. Bodies that cannot be used are answered
// as "rejected" with what identity they show, so their ETag can be sent next time.
import { type DocumentBody, fetchConditionalDocument } from '../../frame/api';
import type { Species } from '../resource-config/schema';
import { type ManifestIdentity, manifestIdentity, type ManifestResponse, manifestResponse, NO_IDENTITY } from './schema';

export type RejectionReason = 'wire-invalid' | 'species-mismatch' | 'runtime-incompatible';

export type PlaybackManifestFetchResult =
  | { readonly kind: 'not-modified' }
  | { readonly kind: 'unsupported' }
  | { readonly kind: 'unavailable'; readonly status: 503 }
  | {
      readonly kind: 'rejected';
      readonly etag: string;
      readonly identity: ManifestIdentity;
      readonly reason: RejectionReason;
    }
  | { readonly kind: 'updated'; readonly response: ManifestResponse; readonly etag: string };

export interface PlaybackManifestFetchOptions {
  etag?: string | null;
  signal?: AbortSignal;
}

export type FetchPlaybackManifest = (
  species: Species,
  options?: PlaybackManifestFetchOptions,
) => Promise<PlaybackManifestFetchResult>;

function checkManifest(species: Species) {
  return (body: DocumentBody) => {
    if (!body.json) {
      return { kind: 'rejected', reason: 'wire-invalid', identity: NO_IDENTITY } as const;
    }
    const checked = manifestResponse.safeParse(body.value);
    if (!checked.success) {
      return {
        kind: 'rejected',
        reason: 'wire-invalid',
        identity: manifestIdentity(body.value),
      } as const;
    }
    if (checked.data.manifest.species !== species) {
      return {
        kind: 'rejected',
        reason: 'species-mismatch',
        identity: manifestIdentity(checked.data),
      } as const;
    }
    return { kind: 'accepted', document: checked.data } as const;
  };
}

export const fetchPlaybackManifest: FetchPlaybackManifest = async (
  species,
  { etag = null, signal } = {},
) => {
  const result = await fetchConditionalDocument<ManifestResponse, ManifestIdentity>({
    path: `/api/playback-manifest/${species}`,
    document: 'playback manifest',
    id: species,
    etag,
    check: checkManifest(species),
    clientMeta: true,
    extraCapabilities: ['playback-manifest-v2', 'playback-manifest-v1'],
    negotiated: true,
    unavailableOn503: true,
    messages: {
      timedOut: 'Playback manifest request timed out.',
      cancelled: 'Playback manifest request cancelled.',
      unreachable: 'Could not reach the server for the playback manifest.',
    },
    logArea: 'pet:playback-manifest',
    signal,
  });
  switch (result.kind) {
    case 'updated':
      return { kind: 'updated', response: result.document, etag: result.etag };
    case 'rejected':
      return {
        kind: 'rejected',
        etag: result.etag,
        identity: result.identity,
        reason: result.reason === 'species-mismatch' ? 'species-mismatch' : 'wire-invalid',
      };
    case 'unavailable':
      return { kind: 'unavailable', status: 503 };
    default:
      return result;
  }
};
