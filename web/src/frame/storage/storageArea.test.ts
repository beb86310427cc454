// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { z } from 'zod';

import { readFlag, writeFlag } from './flags';
import { readNumber } from './numbers';
import { readRecord, writeRecord } from './records';
import { createStorageArea, localArea } from './storageArea';

function refused(): Storage {
  throw new DOMException('Access is denied for this document.', 'SecurityError');
}

// Reads work; every write fails as a full storage does.
function full(): Storage {
  const storage = window.localStorage;
  return {
    get length() {
      return storage.length;
    },
    key: (index) => storage.key(index),
    getItem: (key) => storage.getItem(key),
    removeItem: (key) => storage.removeItem(key),
    clear: () => storage.clear(),
    setItem: () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    },
  };
}

describe('guarded storage', () => {
  afterEach(() => {
    window.localStorage.clear();
    vi.restoreAllMocks();
  });

  it('reads as empty and writes nowhere when the webview refuses the storage', () => {
    window.localStorage.setItem('corvel.analytics.first-pet-visible', '1');
    const area = createStorageArea('local', refused);

    expect(area.read('corvel.analytics.first-pet-visible')).toBeNull();
    expect(readFlag(area, 'corvel.analytics.first-pet-visible', '1')).toBe(false);
    expect(readNumber(area, 'companion_alive_daily:count')).toBeNull();
    expect(area.keys()).toEqual([]);
    expect(writeFlag(area, 'survey_invite:filled', 'true')).toBe(false);
    expect(() => area.remove('corvel.analytics.first-pet-visible')).not.toThrow();
  });

  it('drops a write to a full storage, logs it with the owner tag, and keeps reading', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    window.localStorage.setItem('adoption-catalog:u1:v3:en', '{"schema":3,"catalog":[]}');
    const area = createStorageArea('local', full);
    const catalog = z.strictObject({ schema: z.literal(3), catalog: z.array(z.unknown()) });

    const written = writeRecord(
      area,
      'adoption-catalog:u1:v3:ja',
      { schema: 3, catalog: [] },
      '[adoption] failed to cache account catalog',
    );

    expect(written).toBe(false);
    expect(warn).toHaveBeenCalledWith(
      '[adoption] failed to cache account catalog: ' +
        'QuotaExceededError: The quota has been exceeded.',
    );
    expect(readRecord(area, 'adoption-catalog:u1:v3:en', catalog)).toEqual({
      schema: 3,
      catalog: [],
    });
  });

  it('reaches the page storage through the shared local area', () => {
    expect(localArea.write('deviceSocket.deviceId', 'd_0123456789abcdef0123456789abcdef')).toBe(
      true,
    );
    expect(window.localStorage.getItem('deviceSocket.deviceId')).toBe(
      'd_0123456789abcdef0123456789abcdef',
    );
  });
});
