// One conditional GET of a species' active resource configuration.
import { type DocumentBody, fetchConditionalDocument } from '../../frame/api';
import {
  type ActiveResourceConfig,
  activeResourceConfig,
  resourceConfigProblem,
  type Species,
} from './schema';

export type ResourceConfigFetchResult =
  | { readonly kind: 'not-modified' }
  | { readonly kind: 'updated'; readonly config: ActiveResourceConfig; readonly etag: string };

export interface ResourceConfigFetchOptions {
  etag?: string | null;
  signal?: AbortSignal;
}

export type FetchActiveResourceConfig = (
  species: Species,
  options?: ResourceConfigFetchOptions,
) => Promise<ResourceConfigFetchResult>;

function checkConfig(species: Species) {
  return (body: DocumentBody) => {
    if (!body.json) {
      throw new Error('active resource config is not JSON');
    }
    const checked = activeResourceConfig.safeParse(body.value);
    if (!checked.success) {
      throw new Error(resourceConfigProblem(checked.error));
    }
    if (checked.data.species !== species) {
      throw new Error(`Fetch active resource config (${species}) species mismatch`);
    }
    return { kind: 'accepted', document: checked.data } as const;
  };
}

export const fetchActiveResourceConfig: FetchActiveResourceConfig = async (
  species,
  { etag = null, signal } = {},
) => {
  const result = await fetchConditionalDocument<ActiveResourceConfig, never>({
    path: `/api/resource-config/${species}`,
    document: 'active resource config',
    id: species,
    etag,
    check: checkConfig(species),
    clientMeta: true,
    messages: {
      timedOut: 'Active resource config request timed out.',
      cancelled: 'Active resource config request cancelled.',
      unreachable: 'Could not reach the server for active resources.',
    },
    logArea: 'resources',
    signal,
  });
  switch (result.kind) {
    case 'not-modified':
      return result;
    case 'updated':
      return { kind: 'updated', config: result.document, etag: result.etag };
    default:
      // Not negotiated and never rejected: the request above cannot answer anything else.
      throw new Error(`Fetch active resource config (${species}) failed: ${result.kind}`);
  }
};
