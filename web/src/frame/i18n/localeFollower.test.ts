// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { startLocaleFollower } from './localeFollower';
import { createLocaleStore, type LocaleStore } from './localeStore';

const CHANGED = 'settings://changed';

function changedPayload(locale: string) {
  return { accountUid: null, settings: { locale, petScale: 1 }, userPetCache: null };
}

describe('the window follows the native locale', () => {
  let bridge: FakeBridge;
  let store: LocaleStore;
  let changes: number;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'pet' });
    store = createLocaleStore(document);
    changes = 0;
    store.subscribe(() => {
      changes += 1;
    });
    document.documentElement.removeAttribute('lang');
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  async function follow() {
    await startLocaleFollower(store, { desktopHost: true });
    await bridge.settle();
  }

  it.each([
    ['ja_JP', 'ja', 'ja'],
    ['ko', 'ko', 'ko'],
    ['es', 'en', 'es'],
    ['fr', 'en', 'en'],
  ])('settings locale %s shows %s (requested %s)', async (setting, shown, requested) => {
    bridge.handle('get_settings', () => ({ locale: setting, onboardingEligible: true }));
    await follow();
    expect(store.state().locale).toBe(shown);
    expect(store.state().requestedLocale).toBe(requested);
    expect(document.documentElement.lang).toBe(shown);
    expect(bridge.callsTo('get_settings')).toEqual([{}]);
  });

  it('subscribes before it reads', async () => {
    bridge.handle('get_settings', () => ({ locale: 'en' }));
    await follow();
    expect(bridge.calls.map((call) => call.name)).toEqual(['plugin:event|listen', 'get_settings']);
    expect(bridge.listenerCount(CHANGED)).toBe(1);
  });

  it('a change announced during the read wins over the read', async () => {
    const read = bridge.hold('get_settings');
    const following = startLocaleFollower(store, { desktopHost: true });
    await bridge.settle();
    bridge.deliver(CHANGED, changedPayload('ko'));
    read.answer({ locale: 'ja' });
    await following;
    expect(store.state().locale).toBe('ko');
  });

  it('follows later changes, and ignores one without a locale', async () => {
    bridge.handle('get_settings', () => ({ locale: 'ja' }));
    await follow();
    expect(changes).toBe(1);

    bridge.deliver(CHANGED, { accountUid: null, userPetCache: null });
    bridge.deliver(CHANGED, changedPayload('ja-JP'));
    expect(store.state().locale).toBe('ja');
    expect(changes).toBe(1);

    bridge.deliver(CHANGED, changedPayload('en'));
    expect(store.state().locale).toBe('en');
    expect(document.documentElement.lang).toBe('en');
    expect(changes).toBe(2);
  });

  it.each([
    [
      'the read',
      'get_settings',
      '[i18n] settings snapshot unavailable: settings lock poisoned',
      'en',
    ],
    [
      'the subscription',
      'plugin:event|listen',
      '[i18n] settings subscription unavailable: settings lock poisoned',
      'ja',
    ],
  ])(
    'a failure of %s is logged and the locale stays usable',
    async (_name, command, warning, shown) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      bridge.handle('get_settings', () => ({ locale: 'ja' }));
      bridge.fail(command, 'settings lock poisoned');
      await follow();
      expect(warn).toHaveBeenCalledWith(warning);
      expect(store.state().locale).toBe(shown);
    },
  );

  it('outside the desktop host stays in English without calling anything', async () => {
    await startLocaleFollower(store, { desktopHost: false });
    expect(bridge.calls).toEqual([]);
    expect(document.documentElement.lang).toBe('en');
    expect(store.state().locale).toBe('en');
  });
});
