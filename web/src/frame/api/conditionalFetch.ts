import { apiBaseUrl } from './baseUrl';
import { addCapability } from './capabilities';
import { getClientMetaHeaders, type HeaderMap } from './clientMetaHeaders';
import { DOCUMENT_REQUEST_TIMEOUT_MS, startRequestDeadline } from './requestDeadline';

export type RejectionReason = 'wire-invalid' | 'semantic-invalid' | 'species-mismatch';

// The answer's body as the document check sees it.
export type DocumentBody =
  | { readonly json: true; readonly value: unknown }
  | { readonly json: false };

// A document check accepts the body, rejects it (versioned documents), or throws the
// feature's own error.
export type DocumentCheck<T, I> = (
  body: DocumentBody,
) =>
  | { readonly kind: 'accepted'; readonly document: T }
  | { readonly kind: 'rejected'; readonly reason: RejectionReason; readonly identity: I };

export type ConditionalFetchResult<T, I> =
  | { readonly kind: 'not-modified' }
  | { readonly kind: 'unsupported' }
  | { readonly kind: 'unavailable' }
  | { readonly kind: 'updated'; readonly document: T; readonly etag: string }
  | {
      readonly kind: 'rejected';
      readonly etag: string;
      readonly reason: RejectionReason;
      readonly identity: I;
    };

export interface ConditionalFetchRequest<T, I> {
  readonly path: string;
  // How failures name the document: "Fetch {document} ({id}) failed: 500".
  readonly document: string;
  readonly id: string | null;
  // The entity tag of the copy the feature holds.
  readonly etag: string | null;
  readonly check: DocumentCheck<T, I>;
  // Sends the client meta headers, plus these capabilities for this request only.
  readonly clientMeta?: boolean;
  readonly extraCapabilities?: readonly string[];
  // A document served by capability negotiation: 404 and 406 mean "unsupported".
  readonly negotiated?: boolean;
  // 503 means the document cannot be served now.
  readonly unavailableOn503?: boolean;
  readonly messages: {
    readonly timedOut: string;
    readonly cancelled: string;
    readonly unreachable: string;
  };
  // The feature's log area, as in "[pet:playback-manifest] network error:".
  readonly logArea: string;
  readonly signal?: AbortSignal;
  readonly timeoutMs?: number;
}

async function requestHeaders(
  request: ConditionalFetchRequest<unknown, unknown>,
): Promise<HeaderMap> {
  const headers: HeaderMap = request.clientMeta ? await getClientMetaHeaders() : {};
  for (const name of request.extraCapabilities ?? []) {
    addCapability(headers, name);
  }
  headers.Accept = 'application/json';
  if (request.etag !== null) {
    headers['If-None-Match'] = request.etag;
  }
  return headers;
}

function parseBody(text: string): DocumentBody {
  try {
    return { json: true, value: JSON.parse(text) };
  } catch {
    return { json: false };
  }
}

// A GET of a cached server document with its entity tag. No Authorization: these documents
// are the same for every account.
export async function fetchConditionalDocument<T, I>(
  request: ConditionalFetchRequest<T, I>,
): Promise<ConditionalFetchResult<T, I>> {
  const subject = request.id === null ? request.document : `${request.document} (${request.id})`;
  const headers = await requestHeaders(request);
  const deadline = startRequestDeadline(
    request.timeoutMs ?? DOCUMENT_REQUEST_TIMEOUT_MS,
    request.signal,
  );
  // Failures of the exchange itself, told apart by what aborted it.
  const exchange = async <V>(work: () => Promise<V>): Promise<V> => {
    try {
      return await work();
    } catch (error) {
      if (deadline.timedOut()) {
        throw new Error(request.messages.timedOut, { cause: error });
      }
      if (deadline.cancelled()) {
        throw new Error(request.messages.cancelled, { cause: error });
      }
      console.warn(`[${request.logArea}] network error:`, error);
      throw new Error(request.messages.unreachable, { cause: error });
    }
  };
  try {
    const response = await exchange(() =>
      fetch(apiBaseUrl() + request.path, {
        method: 'GET',
        headers,
        cache: 'no-store',
        signal: deadline.signal,
      }),
    );
    const { status } = response;
    if (status === 304) {
      return { kind: 'not-modified' };
    }
    if (request.negotiated && (status === 404 || status === 406)) {
      return { kind: 'unsupported' };
    }
    if (request.unavailableOn503 && status === 503) {
      return { kind: 'unavailable' };
    }
    if (status !== 200) {
      throw new Error(`Fetch ${subject} failed: ${status}`);
    }
    const etag = response.headers.get('ETag')?.trim() ?? '';
    if (etag === '') {
      throw new Error(`Fetch ${subject} missing ETag`);
    }
    const body = parseBody(await exchange(() => response.text()));
    const outcome = request.check(body);
    return outcome.kind === 'accepted'
      ? { kind: 'updated', document: outcome.document, etag }
      : { kind: 'rejected', etag, reason: outcome.reason, identity: outcome.identity };
  } finally {
    deadline.clear();
  }
}
