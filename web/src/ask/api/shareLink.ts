// Share links of the assistant's files: the request, its failure stages and the description
// lines the report page shows and copies.
import { z } from 'zod';

import { apiBaseUrl, type TokenSource } from '../../frame/api';
import { DOWNLOAD_PATH } from './assistantFiles';

export type ShareLinkStage = 'invalid_path' | 'network' | 'auth' | 'http' | 'response';

export interface ShareLinkDetails {
  request?: string;
  status?: number;
  statusText?: string;
  reason?: string;
  incidentId?: string;
  body?: string;
}

export class ShareLinkError extends Error {
  readonly stage: ShareLinkStage;
  readonly details: ShareLinkDetails;

  constructor(stage: ShareLinkStage, details: ShareLinkDetails = {}, options?: ErrorOptions) {
    super(`Share link failed at ${stage}`, options);
    this.name = 'ShareLinkError';
    this.stage = stage;
    this.details = details;
  }
}

const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(['localhost', '127.0.0.1', '[::1]']);
const BODY_EXCERPT = 500;

const shareAnswerSchema = z.strictObject({
  url: z.string().refine((text) => {
    try {
      const url = new URL(text);
      return url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname));
    } catch {
      return false;
    }
  }, 'a secure address, or a plain one on this machine only'),
  expiresAt: z.iso.datetime({ offset: true }),
});
export type ShareLink = z.infer<typeof shareAnswerSchema>;

function errorFields(text: string): { reason?: string; incidentId?: string } {
  try {
    const body: unknown = JSON.parse(text);
    if (typeof body !== 'object' || body === null) {
      return {};
    }
    const { error, incidentId } = body as { error?: unknown; incidentId?: unknown };
    const reason = typeof error === 'string' ? error : (error as { message?: unknown } | null)?.message;
    return {
      ...(typeof reason === 'string' ? { reason } : {}),
      ...(typeof incidentId === 'string' ? { incidentId } : {}),
    };
  } catch {
    return {};
  }
}

export async function createAssistantFileShareLink(
  sourcePath: string,
  tokens: TokenSource,
): Promise<ShareLink> {
  if (!DOWNLOAD_PATH.test(sourcePath)) {
    throw new ShareLinkError('invalid_path');
  }
  const path = sourcePath.replace('/download?sha256=', '/share?sha256=');
  let url: string;
  try {
    url = apiBaseUrl() + path;
  } catch (error) {
    throw new ShareLinkError('network', {}, { cause: error });
  }
  const request = `POST ${url}`;
  let token: string | null;
  try {
    token = await tokens.getIdToken(false);
  } catch (error) {
    throw new ShareLinkError('auth', { request }, { cause: error });
  }
  if (token === null) {
    throw new ShareLinkError('auth', { request });
  }
  let response: Response;
  try {
    response = await fetch(url, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
      redirect: 'error',
      cache: 'no-store',
    });
  } catch (error) {
    throw new ShareLinkError('network', { request }, { cause: error });
  }
  const text = await response.text().catch(() => '');
  if (!response.ok) {
    throw new ShareLinkError(response.status === 401 ? 'auth' : 'http', {
      request,
      status: response.status,
      statusText: response.statusText,
      ...errorFields(text),
      body: text.slice(0, BODY_EXCERPT),
    });
  }
  try {
    return shareAnswerSchema.parse(JSON.parse(text));
  } catch (error) {
    throw new ShareLinkError('response', { request, body: text.slice(0, BODY_EXCERPT) }, { cause: error });
  }
}

// The description's lines: the known ones in their order, and always the time.
export function describeShareLinkError(error: ShareLinkError, now: Date = new Date()): string {
  const { details } = error;
  const cause = error.cause instanceof Error ? `${error.cause.name}: ${error.cause.message}` : undefined;
  const lines = [
    `stage: ${error.stage}`,
    details.request === undefined ? null : `request: ${details.request}`,
    details.status === undefined ? null : `http: ${details.status} ${details.statusText ?? ''}`.trimEnd(),
    details.reason === undefined ? null : `reason: ${details.reason}`,
    details.incidentId === undefined ? null : `incidentId: ${details.incidentId}`,
    cause === undefined ? null : `cause: ${cause}`,
    details.body === undefined || details.body === '' ? null : `body: ${details.body}`,
    `time: ${now.toISOString()}`,
  ];
  return lines.filter((line): line is string => line !== null).join('\n');
}
