import type { z } from 'zod';

import { errorText } from '../bridge/commandError';
import type { StorageArea } from './storageArea';

export interface RecordReadOptions {
  // For account-bound records: a record of another account reads as absent.
  accountId?: string;
  // Caches remove a value they cannot use; flag and counter readers leave it.
  removeUnusable?: boolean;
}

function belongsTo(value: unknown, accountId: string | undefined): boolean {
  return (
    accountId === undefined ||
    (typeof value === 'object' &&
      value !== null &&
      (value as { accountId?: unknown }).accountId === accountId)
  );
}

// A record or list stored as JSON text. Unreadable JSON, a failed shape check (the schema
// also fixes the `version` or `schema` number the key names) or a foreign account all read
// as absent (null).
export function readRecord<T>(
  area: StorageArea,
  key: string,
  schema: z.ZodType<T>,
  options: RecordReadOptions = {},
): T | null {
  const text = area.read(key);
  if (text === null) {
    return null;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  const checked = schema.safeParse(parsed);
  if (checked.success && belongsTo(checked.data, options.accountId)) {
    return checked.data;
  }
  if (options.removeUnusable === true) {
    area.remove(key);
  }
  return null;
}

export function writeRecord(
  area: StorageArea,
  key: string,
  value: unknown,
  failureLog?: string,
): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch (error) {
    if (failureLog !== undefined) {
      console.warn(`${failureLog}: ${errorText(error)}`);
    }
    return false;
  }
  return area.write(key, text, failureLog);
}
