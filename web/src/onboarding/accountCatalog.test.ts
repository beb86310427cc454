// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { refreshAccountCatalog } from './accountCatalog';
import { builtInCatalog } from './catalog';
import { readCachedCatalog } from './catalogCache';

const catalog = { ...builtInCatalog(), viewer: { adoptedCompanionIds: ['x'] } };
const tokens = { getIdToken: async () => 'tok' };

describe('account catalog refresh', () => {
  let bridge: FakeBridge;

  beforeEach(() => {
    bridge = createFakeBridge();
    bridge.handle('plugin:app|version', () => '3.1.1');
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify(catalog))));
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });
  afterEach(() => {
    bridge.uninstall();
    window.localStorage.clear();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('caches the catalog and publishes it to the current account', async () => {
    const publish = vi.fn();
    await refreshAccountCatalog('u1', 'en', { current: () => ({ uid: 'u1', locale: 'en' }), publish, tokens });
    expect(publish).toHaveBeenCalledWith(catalog);
    expect(readCachedCatalog('u1', 'en')).toEqual(catalog);
    expect(console.info).toHaveBeenCalledWith('[adoption] refresh-account-catalog:done', {
      uid: 'u1',
      locale: 'en',
      adopted: 1,
    });
  });

  it.each([
    ['another account', { uid: 'u2', locale: 'en' }],
    ['another locale', { uid: 'u1', locale: 'ja' }],
  ])('caches but does not publish once %s is current', async (_, now) => {
    const publish = vi.fn();
    await refreshAccountCatalog('u1', 'en', { current: () => now, publish, tokens });
    expect(publish).not.toHaveBeenCalled();
    expect(readCachedCatalog('u1', 'en')).toEqual(catalog);
  });
});
