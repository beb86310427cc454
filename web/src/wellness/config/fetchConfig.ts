import { type DocumentBody, fetchConditionalDocument } from '../../frame/api';
import { type WellnessConfigAnswer, wellnessConfigAnswerSchema } from './schema';

export const WELLNESS_CONFIG_PATH = '/api/wellness-config';
const REQUEST_LIMIT_MS = 10_000;

export type WellnessConfigFetchResult =
  | { readonly kind: 'not-modified' }
  | { readonly kind: 'updated'; readonly answer: WellnessConfigAnswer; readonly etag: string };

export type FetchWellnessConfig = (
  knownEtag: string | null,
  signal: AbortSignal,
) => Promise<WellnessConfigFetchResult>;

function checkAnswer(body: DocumentBody) {
  if (!body.json) throw new Error('Wellness config answer is not JSON');
  const parsed = wellnessConfigAnswerSchema.safeParse(body.value);
  if (!parsed.success) {
    throw new Error(`Invalid Wellness config: ${parsed.error.issues.map((i) => i.message).join('; ')}`);
  }
  return { kind: 'accepted' as const, document: parsed.data };
}

// Sends the known tag as If-None-Match so an unchanged configuration costs a 304; a 200 with
// the same tag still counts as unchanged.
export const fetchWellnessConfig: FetchWellnessConfig = async (knownEtag, signal) => {
  const result = await fetchConditionalDocument<WellnessConfigAnswer, never>({
    path: WELLNESS_CONFIG_PATH,
    document: 'Wellness config',
    id: null,
    etag: knownEtag,
    check: checkAnswer,
    messages: {
      timedOut: 'Wellness config request timed out.',
      cancelled: 'Wellness config request cancelled.',
      unreachable: 'Could not reach the server to fetch Wellness config.',
    },
    logArea: 'wellness:config',
    signal,
    timeoutMs: REQUEST_LIMIT_MS,
  });
  if (result.kind === 'updated' && result.etag !== knownEtag) {
    return { kind: 'updated', answer: result.document, etag: result.etag };
  }
  if (result.kind === 'updated' || result.kind === 'not-modified') return { kind: 'not-modified' };
  // Not reachable: the request asks for neither negotiation nor 503 handling, and the check
  // never rejects.
  throw new Error(`Fetch Wellness config failed: ${result.kind}`);
};
