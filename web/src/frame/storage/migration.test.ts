// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';

import { readMigrating } from './migration';
import { readRecord, writeRecord } from './records';
import { createStorageArea, sessionArea, type StorageArea } from './storageArea';

// The Ask window's conversation locator: version 1 carried the pet, version 2 does not.
const locatorFields = {
  presentationId: z.number().int().min(1),
  accountId: z.string().min(1),
  operationId: z.string().nullable(),
  conversationId: z.string().nullable(),
  turnId: z.string().nullable(),
  cursor: z.string().nullable(),
};
const locatorV2 = z.strictObject({ version: z.literal(2), ...locatorFields });
const locatorV1 = z.strictObject({ version: z.literal(1), petId: z.string(), ...locatorFields });
type Locator = z.infer<typeof locatorV2>;

const currentKey = 'ask:session-locator:v2';
const previousKey = 'ask:session-locator:v1';

function readLocator(area: StorageArea): Locator | null {
  return readMigrating<Locator>({
    area,
    previousKey,
    readCurrent: () => readRecord(area, currentKey, locatorV2, { removeUnusable: true }),
    convertPrevious: (text) => {
      const old = locatorV1.safeParse(JSON.parse(text));
      if (!old.success) {
        return null;
      }
      const { petId: _pet, ...rest } = old.data;
      return { ...rest, version: 2 };
    },
    writeCurrent: (value) => writeRecord(area, currentKey, value),
  });
}

const fields = {
  presentationId: 4,
  accountId: 'u1',
  operationId: null,
  conversationId: '5f0c2a1e-3b4d-4c6e-8f90-1a2b3c4d5e6f',
  turnId: null,
  cursor: null,
};
const v1Text = JSON.stringify({ version: 1, petId: 'pet-9', ...fields });
const v2 = { version: 2 as const, ...fields };

function fullSession(): Storage {
  const storage = window.sessionStorage;
  return Object.assign(Object.create(storage) as Storage, {
    getItem: (k: string) => storage.getItem(k),
    removeItem: (k: string) => storage.removeItem(k),
    setItem: () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    },
  });
}

describe('reading a key whose format moved to a new version', () => {
  afterEach(() => window.sessionStorage.clear());

  it('converts the previous key once, stores it under the new key and removes the old one', () => {
    window.sessionStorage.setItem(previousKey, v1Text);

    expect(readLocator(sessionArea)).toEqual(v2);
    expect(JSON.parse(window.sessionStorage.getItem(currentKey) ?? 'null')).toEqual(v2);
    expect(window.sessionStorage.getItem(previousKey)).toBeNull();
  });

  it.each<[string, Record<string, string>, Locator | null, Record<string, string | null>]>([
    [
      'the new key wins over a leftover old one',
      { [currentKey]: JSON.stringify(v2), [previousKey]: v1Text },
      v2,
      { [currentKey]: JSON.stringify(v2), [previousKey]: v1Text },
    ],
    [
      'an unusable old value is removed',
      { [previousKey]: '{"version":1}' },
      null,
      { [currentKey]: null, [previousKey]: null },
    ],
    ['nothing stored', {}, null, { [currentKey]: null, [previousKey]: null }],
  ])('%s', (_, stored, expected, left) => {
    for (const [k, text] of Object.entries(stored)) {
      window.sessionStorage.setItem(k, text);
    }
    expect(readLocator(sessionArea)).toEqual(expected);
    for (const [k, text] of Object.entries(left)) {
      expect(window.sessionStorage.getItem(k)).toBe(text);
    }
  });

  it('keeps the old key when the new one cannot be written', () => {
    window.sessionStorage.setItem(previousKey, v1Text);
    const area = createStorageArea('session', fullSession);

    expect(readLocator(area)).toEqual(v2);
    expect(window.sessionStorage.getItem(previousKey)).toBe(v1Text);
    expect(window.sessionStorage.getItem(currentKey)).toBeNull();
  });
});
