// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { DEVICE_ID_KEY, platformOf, readDeviceId } from './settings';
import { memoryStorage } from './testing/fakeSocket';

describe('device settings', () => {
  it('creates a "d_" + 32 hex digits id once and keeps it; "d_ephemeral" when storage throws', () => {
    const storage = memoryStorage();
    const id = readDeviceId(() => storage);
    expect(id).toMatch(/^d_[0-9a-f]{32}$/);
    expect(storage.getItem(DEVICE_ID_KEY)).toBe(id);
    expect(readDeviceId(() => storage)).toBe(id);
    const broken = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    expect(readDeviceId(broken)).toBe('d_ephemeral');
  });

  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2', 'linux'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['SomethingElse/1.0', 'linux'],
  ])('%s is %s', (agent, platform) => {
    expect(platformOf(agent)).toBe(platform);
  });
});
