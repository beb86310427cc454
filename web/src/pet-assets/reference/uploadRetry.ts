// Reading and storing a pet photo are each tried up to three times.

export const UPLOAD_ATTEMPTS = 3;
export const UPLOAD_RETRY_DELAYS_MS = [500, 1_000] as const;

// Storage codes that another try cannot fix.
const FINAL_STORAGE_CODES: ReadonlySet<string> = new Set([
  'storage/bucket-not-found',
  'storage/canceled',
  'storage/cannot-slice-blob',
  'storage/invalid-argument',
  'storage/invalid-checksum',
  'storage/invalid-format',
  'storage/invalid-url',
  'storage/no-default-bucket',
  'storage/object-not-found',
  'storage/project-not-found',
  'storage/quota-exceeded',
  'storage/unauthenticated',
  'storage/unauthorized',
]);

function field(error: unknown, name: string): unknown {
  return typeof error === 'object' && error !== null ? (error as Record<string, unknown>)[name] : undefined;
}

// A numeric status decides first, then a storage code; an error with neither is tried again.
export function isRetryableUploadError(error: unknown): boolean {
  const status = field(error, 'status');
  if (typeof status === 'number') {
    return status === 408 || status === 429 || status >= 500;
  }
  const code = field(error, 'code');
  if (typeof code === 'string' && code.startsWith('storage/')) {
    return !FINAL_STORAGE_CODES.has(code);
  }
  return true;
}

export type Sleep = (ms: number) => Promise<void>;

export const realSleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function withUploadRetries<T>(task: () => Promise<T>, sleep: Sleep = realSleep): Promise<T> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await task();
    } catch (error) {
      if (attempt >= UPLOAD_ATTEMPTS || !isRetryableUploadError(error)) {
        throw error;
      }
      await sleep(UPLOAD_RETRY_DELAYS_MS[attempt - 1]);
    }
  }
}
