// One fetch of a species' orchestration: the release of the second protocol first, the first
// protocol when the back end does not serve that release to us or serves one we refuse.
import { type DocumentBody, type DocumentCheck, fetchConditionalDocument } from '../../frame/api';
import type { Species } from '../resource-config/schema';
import { checkOrchestration } from './checks';
import {
  type Orchestration,
  orchestration as orchestrationSchema,
  type ReleaseAnswer,
  releaseAnswer,
  releaseIdentity,
  type ReleaseIdentity,
} from './schema';

export type RejectionReason = 'wire-invalid' | 'semantic-invalid' | 'species-mismatch';

// Where the remembered second-protocol ETag came from; "rejected" marks a release we refused.
export type V2EtagSource = 'rejected' | 'lkg' | 'candidate';

// What the second protocol said when the first protocol was asked instead.
export type V2Fallback =
  | { readonly kind: 'unsupported' }
  | { readonly kind: 'not-modified' }
  | ({
      readonly kind: 'rejected';
      readonly etag: string;
      readonly reason: RejectionReason;
    } & ReleaseIdentity)
  | { readonly kind: 'failed'; readonly error: unknown };

export type OrchestrationFetchResult =
  | { readonly event: 'v2-updated'; readonly response: ReleaseAnswer; readonly etag: string }
  | { readonly event: 'v2-not-modified'; readonly etag: string | null }
  | {
      readonly event: 'v1-updated';
      readonly orchestration: Orchestration;
      readonly etag: string;
      readonly fallback: V2Fallback;
    }
  | {
      readonly event: 'v1-not-modified';
      readonly etag: string | null;
      readonly fallback: V2Fallback;
    };

export interface OrchestrationFetchOptions {
  readonly v2Etag: string | null;
  readonly v2EtagSource: V2EtagSource | null;
  readonly v1Etag: string | null;
  readonly signal?: AbortSignal;
}

export type FetchOrchestration = (
  species: Species,
  options: OrchestrationFetchOptions,
) => Promise<OrchestrationFetchResult>;

const MESSAGES = {
  timedOut: 'Orchestration request timed out.',
  cancelled: 'Orchestration request cancelled.',
  unreachable: 'Could not reach the server to fetch orchestration.',
};
const LOG_AREA = 'pet:orchestration';

function checkRelease(species: Species): DocumentCheck<ReleaseAnswer, ReleaseIdentity> {
  return (body: DocumentBody) => {
    if (!body.json) {
      return { kind: 'rejected', reason: 'wire-invalid', identity: releaseIdentity(null) };
    }
    const parsed = releaseAnswer.safeParse(body.value);
    if (!parsed.success) {
      return { kind: 'rejected', reason: 'wire-invalid', identity: releaseIdentity(body.value) };
    }
    const identity = releaseIdentity(parsed.data);
    const { orchestration } = parsed.data;
    const checked = checkOrchestration(orchestration.species, orchestration, { graph: true });
    if (!checked.ok) {
      console.warn(
        `[pet:orchestration] release ${identity.releaseId} for ${species} is invalid: ${checked.problem}`,
      );
      return { kind: 'rejected', reason: 'semantic-invalid', identity };
    }
    if (parsed.data.orchestration.species !== species) {
      return { kind: 'rejected', reason: 'species-mismatch', identity };
    }
    return { kind: 'accepted', document: parsed.data };
  };
}

function checkFirstProtocol(species: Species): DocumentCheck<Orchestration, never> {
  return (body: DocumentBody) => {
    if (!body.json) {
      throw new Error(`Fetch orchestration (${species}) invalid: the answer is not JSON`);
    }
    const parsed = orchestrationSchema.safeParse(body.value);
    const checked = parsed.success
      ? checkOrchestration(parsed.data.species, parsed.data, { graph: false })
      : ({ ok: false, problem: parsed.error.message } as const);
    if (!checked.ok) {
      throw new Error(`Fetch orchestration (${species}) invalid: ${checked.problem}`);
    }
    if (checked.orchestration.species !== species) {
      throw new Error(`Fetch orchestration (${species}) species mismatch: ${checked.orchestration.species}`);
    }
    return { kind: 'accepted', document: checked.orchestration };
  };
}

async function fetchRelease(species: Species, etag: string | null, signal?: AbortSignal) {
  return fetchConditionalDocument({
    path: `/api/v2/orchestration/${species}`,
    document: 'orchestration release v2',
    id: species,
    etag,
    check: checkRelease(species),
    clientMeta: true,
    negotiated: true,
    messages: MESSAGES,
    logArea: LOG_AREA,
    signal,
  });
}

async function fetchFirstProtocol(species: Species, etag: string | null, signal?: AbortSignal) {
  return fetchConditionalDocument({
    path: `/api/orchestration/${species}`,
    document: 'orchestration',
    id: species,
    etag,
    check: checkFirstProtocol(species),
    messages: MESSAGES,
    logArea: LOG_AREA,
    signal,
  });
}

export const fetchOrchestration: FetchOrchestration = async (species, options) => {
  const { v2Etag, v2EtagSource, v1Etag, signal } = options;
  let fallback: V2Fallback;
  try {
    const release = await fetchRelease(species, v2Etag, signal);
    switch (release.kind) {
      case 'updated':
        return { event: 'v2-updated', response: release.document, etag: release.etag };
      case 'not-modified':
        // A 304 for a release we refused means the back end still serves it.
        if (v2EtagSource !== 'rejected') {
          return { event: 'v2-not-modified', etag: v2Etag };
        }
        fallback = { kind: 'not-modified' };
        break;
      case 'rejected':
        fallback = {
          kind: 'rejected',
          etag: release.etag,
          reason: release.reason,
          ...release.identity,
        };
        break;
      default:
        fallback = { kind: 'unsupported' };
    }
  } catch (error) {
    if (signal?.aborted) {
      throw error;
    }
    console.warn(`[pet:orchestration] release v2 fetch failed for ${species}; asking v1:`, error);
    fallback = { kind: 'failed', error };
  }
  const first = await fetchFirstProtocol(species, v1Etag, signal);
  if (first.kind === 'updated') {
    return { event: 'v1-updated', orchestration: first.document, etag: first.etag, fallback };
  }
  // The first protocol is not negotiated, so only 304 is left.
  return { event: 'v1-not-modified', etag: v1Etag, fallback };
};
