// The failure history of the offered version, kept in local storage across restarts.
import { isNewerVersion } from '../frame/resources';
import { featureKeys, localArea, type StorageArea } from '../frame/storage';

export interface AttemptRecord {
  readonly version: string;
  readonly firstFailedAt: number | null;
  readonly pendingInstall: boolean;
}

export type UpdatePrompt = { readonly version: string; readonly kind: 'ready' | 'failed' };

export const FAILED_PROMPT_AFTER_MS = 86_400_000;

function validRecord(value: unknown): value is AttemptRecord {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return false;
  }
  const record = value as Record<string, unknown>;
  const keys = Object.keys(record);
  return (
    keys.length === 3 &&
    typeof record.version === 'string' &&
    record.version.length > 0 &&
    (record.firstFailedAt === null ||
      (typeof record.firstFailedAt === 'number' &&
        Number.isFinite(record.firstFailedAt) &&
        record.firstFailedAt >= 0)) &&
    typeof record.pendingInstall === 'boolean'
  );
}

export class AttemptRecordStore {
  constructor(private readonly area: StorageArea = localArea) {}

  read(): AttemptRecord | null {
    const text = this.area.read(featureKeys.updateAttempt);
    if (text === null) {
      return null;
    }
    try {
      const value: unknown = JSON.parse(text);
      return validRecord(value)
        ? {
            version: value.version,
            firstFailedAt: value.firstFailedAt,
            pendingInstall: value.pendingInstall,
          }
        : null;
    } catch {
      return null;
    }
  }

  write(record: AttemptRecord, failureLog?: string): boolean {
    return this.area.write(featureKeys.updateAttempt, JSON.stringify(record), failureLog);
  }

  remove(): void {
    this.area.remove(featureKeys.updateAttempt);
  }
}

const RELEASE = /^\d+\.\d+\.\d+$/;

// Equal texts, or both "major.minor.patch" with the running one not behind; any other form
// never counts as reached.
export function versionReached(running: string, recorded: string): boolean {
  if (running === recorded) {
    return true;
  }
  return RELEASE.test(running) && RELEASE.test(recorded) && !isNewerVersion(recorded, running);
}

// The failed prompt once a version's first failure lies a day back; otherwise none.
export function failedPromptOf(record: AttemptRecord | null, now: number): UpdatePrompt | null {
  if (record === null || record.firstFailedAt === null) {
    return null;
  }
  return now - record.firstFailedAt >= FAILED_PROMPT_AFTER_MS
    ? { version: record.version, kind: 'failed' }
    : null;
}
