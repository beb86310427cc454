// Turns an updater failure's message into one of a fixed set of codes. Paths and addresses are
// masked before the rules run, so a folder named "timeout" cannot pass for a time-out.

export type UpdateErrorCode =
  | 'timeout'
  | 'network'
  | 'http_error'
  | 'signature_invalid'
  | 'permission_denied'
  | 'disk_full'
  | 'cross_device'
  | 'rollback_failed'
  | 'invalid_package'
  | 'unknown';

export interface ClassifiedUpdateError {
  readonly code: UpdateErrorCode;
  readonly detail: string;
  readonly statusCode: number | null;
}

const HTTP_STATUS = /Download request failed with status:\s*([45]\d{2})\b/i;
// A URL prefix, a drive letter with its separator, or a slash, up to whitespace, a quote or
// an angle bracket.
const PATH_OR_URL = /(?:[a-z][a-z0-9+.-]*:\/\/|[a-z]:[\\/]|\/)[^\s"'<>]*/gi;

const RULES: readonly { pattern: RegExp; code: UpdateErrorCode; detail: string }[] = [
  {
    pattern: /Update rollback failed/i,
    code: 'rollback_failed',
    detail: 'Update rollback failed; original app backup retained',
  },
  {
    pattern: /Invalid update bundle|Updater requires an installed app bundle/i,
    code: 'invalid_package',
    detail: 'Invalid update bundle',
  },
  { pattern: /\b(timed out|timeout|ETIMEDOUT)\b/i, code: 'timeout', detail: 'Operation timed out' },
  {
    pattern: /\b(permission denied|access is denied|EACCES|EPERM)\b/i,
    code: 'permission_denied',
    detail: 'Permission denied',
  },
  {
    pattern: /\b(no space left on device|ENOSPC|disk full)\b/i,
    code: 'disk_full',
    detail: 'No space left on device',
  },
  {
    pattern: /\b(cross-device link|cross-device operation|EXDEV)\b/i,
    code: 'cross_device',
    detail: 'Cross-device operation failed',
  },
  {
    pattern:
      /\b(invalid signature|signature verification failed|signature is invalid|unexpected key id)\b/i,
    code: 'signature_invalid',
    detail: 'Signature verification failed',
  },
  {
    pattern:
      /\b(network request failed|error sending request|connection reset|connection refused|dns error|network is unreachable)\b/i,
    code: 'network',
    detail: 'Network request failed',
  },
];

export function updateErrorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  if (error instanceof Error) {
    return error.message;
  }
  return '';
}

export function maskPathsAndUrls(text: string): string {
  return text.replace(PATH_OR_URL, '[redacted]');
}

export function classifyUpdateError(error: unknown): ClassifiedUpdateError {
  const text = updateErrorText(error);
  const status = HTTP_STATUS.exec(text);
  if (status !== null) {
    return {
      code: 'http_error',
      detail: `Download request failed with status: ${status[1]}`,
      statusCode: Number(status[1]),
    };
  }
  const masked = maskPathsAndUrls(text);
  const rule = RULES.find((candidate) => candidate.pattern.test(masked));
  return rule === undefined
    ? { code: 'unknown', detail: 'Unclassified updater error', statusCode: null }
    : { code: rule.code, detail: rule.detail, statusCode: null };
}
