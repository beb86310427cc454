// The window events by which the pet window learns the offer and acts on it.
import type { UpdatePrompt } from './attemptRecord';

export const UPDATE_STATE_EVENT = 'app-update:state';
export const UPDATE_REQUEST_EVENT = 'app-update:request';
export const UPDATE_ACTION_EVENT = 'app-update:action';
export const UPDATE_SHOWN_EVENT = 'app-update:shown';
export const PET_SOURCE = 'desktop_pet';
export const PET_REQUEST_INTERVAL_MS = 30_000;

// Exactly { version, kind } or null; anything else is no valid payload (undefined).
export function readPromptPayload(payload: unknown): UpdatePrompt | null | undefined {
  if (payload === null) {
    return null;
  }
  if (typeof payload !== 'object' || Array.isArray(payload)) {
    return undefined;
  }
  const record = payload as Record<string, unknown>;
  const keys = Object.keys(record);
  if (
    keys.length !== 2 ||
    typeof record.version !== 'string' ||
    record.version.length === 0 ||
    (record.kind !== 'ready' && record.kind !== 'failed')
  ) {
    return undefined;
  }
  return { version: record.version, kind: record.kind };
}

export function appearEvent(prompt: UpdatePrompt): [string, Record<string, unknown>] {
  return prompt.kind === 'ready'
    ? ['update_appear', { result: 'success' }]
    : ['update_official_website_appear', { result: 'failed' }];
}
