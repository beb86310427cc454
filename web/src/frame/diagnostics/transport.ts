// Sends one batch to the diagnostics intake. No identity travels with it: records carry their
// account themselves.
import { apiBaseUrl } from '../api/baseUrl';
import type { DiagnosticBatch, IntakeAnswer, SendBatch } from './outbox';
import { isValidRecord } from './record';

export const INTAKE_PATH = '/api/diagnostics/batch';
export const INTAKE_TIMEOUT_MS = 15_000;
// Hosted API addresses whose intake lives elsewhere. Any other back end takes the diagnostics
// itself (our back end serves the intake route), so no address is guessed for one.
const HOSTED_INTAKES: Readonly<Record<string, string>> = {};

// The intake's base address: the build setting when given, else the configured back end's
// intake; null when the build has neither, and diagnostics have nowhere to go.
export function diagnosticsBaseUrl(
  setting: string | undefined = import.meta.env.VITE_DIAGNOSTICS_BASE_URL,
  apiBase: () => string = apiBaseUrl,
): string | null {
  const trimmed = (setting ?? '').trim();
  if (trimmed !== '') {
    return trimmed.replace(/\/+$/, '');
  }
  let api: string;
  try {
    api = apiBase().trim().replace(/\/+$/, '');
  } catch {
    // A release build without a usable back-end address.
    return null;
  }
  if (api === '') {
    return null;
  }
  return HOSTED_INTAKES[api] ?? api;
}

// "Retry-After" as a number of seconds or an HTTP date; anything else is no hint.
export function parseRetryAfter(value: string | null, now: number): number | null {
  if (value === null) {
    return null;
  }
  const text = value.trim();
  if (/^\d+$/.test(text)) {
    return Number(text) * 1_000;
  }
  // Only the date forms HTTP allows, not whatever Date.parse would guess at.
  if (!/^[A-Za-z]{3},? /.test(text)) {
    return null;
  }
  const at = Date.parse(text);
  return Number.isNaN(at) ? null : Math.max(0, at - now);
}

export interface TransportOptions {
  baseUrl: () => string;
  fetch?: typeof fetch;
  now?: () => number;
}

export function createIntakeTransport(options: TransportOptions): SendBatch {
  const now = options.now ?? Date.now;
  return async (batch: DiagnosticBatch, signal: AbortSignal): Promise<IntakeAnswer> => {
    if (batch.events.length === 0 || !batch.events.every(isValidRecord)) {
      throw new Error('Invalid diagnostic batch');
    }
    const fetcher = options.fetch ?? globalThis.fetch;
    const controller = new AbortController();
    const abort = () => controller.abort();
    const timer = setTimeout(abort, INTAKE_TIMEOUT_MS);
    signal.addEventListener('abort', abort);
    try {
      if (signal.aborted) {
        abort();
      }
      const response = await fetcher(`${options.baseUrl()}${INTAKE_PATH}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(batch),
        signal: controller.signal,
      });
      const ok = response.status >= 200 && response.status < 300;
      return {
        status: response.status,
        body: ok ? await response.json() : null,
        retryAfterMs: parseRetryAfter(response.headers.get('Retry-After'), now()),
      };
    } catch (error) {
      if (controller.signal.aborted) {
        throw new Error('Diagnostic request aborted');
      }
      throw error;
    } finally {
      clearTimeout(timer);
      signal.removeEventListener('abort', abort);
    }
  };
}
