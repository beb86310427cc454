// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { applyLocaleFromSettings } from '../i18n';
import { addCapability } from './capabilities';
import { createClientMetaHeaders, platformOf } from './clientMetaHeaders';
import { languageHeaders } from './languageHeaders';

const CAPABILITIES =
  'retryable-rejected-references-v1,orchestration-release-v2,superpowers-account-v1,' +
  'active-resource-config-v1,playback-manifest-v1,adoption-skill-coverage-v1,' +
  'personal-assistant-media-v1';

// The engine's own agent on this platform, and the others' usual ones.
const QT_LINUX_AGENT =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
const MAC_AGENT =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const WINDOWS_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = createFakeBridge();
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
  vi.stubEnv('VITE_BUILD_ID', '0123456789ab-2025-03-04T05:06:07.089Z');
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(QT_LINUX_AGENT);
  bridge.handle('plugin:app|version', () => '2.4.1');
});
afterEach(() => {
  bridge.uninstall();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  applyLocaleFromSettings({ locale: 'en' });
});

describe('client meta headers', () => {
  it('sends every header in order', async () => {
    const headers = await createClientMetaHeaders()();
    expect(Object.entries(headers)).toEqual([
      ['X-Client-Capabilities', CAPABILITIES],
      ['X-App-Version', '2.4.1'],
      ['X-Platform', 'linux'],
      ['X-Build-Channel', 'dev'],
      ['X-Build-Id', '0123456789ab-2025-03-04T05:06:07.089Z'],
    ]);
  });

  it.each([
    [QT_LINUX_AGENT, 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', 'linux'],
    [MAC_AGENT, 'darwin'],
    ['Mozilla/5.0 (Macintosh; arm64)', 'darwin'],
    [WINDOWS_AGENT, 'windows'],
    ['mozilla/5.0 (windows nt 6.1)', 'windows'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'darwin'],
    ['Mozilla/5.0 (compatible; SomeBot/1.0)', null],
    ['', null],
  ])('user agent %j is platform %s', (agent, platform) => {
    expect(platformOf(agent)).toBe(platform);
  });

  it('leaves X-Platform out for an unknown agent', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('SomeBot/1.0');
    expect(await createClientMetaHeaders()()).not.toHaveProperty('X-Platform');
  });

  it.each([
    ['prod', 'release'],
    ['review', 'review'],
    ['staging', 'staging'],
    ['alpha', 'alpha'],
    ['dev', 'dev'],
    ['qa', undefined],
    ['Prod', undefined],
    ['release', undefined],
    ['', undefined],
  ])('build channel %j sends X-Build-Channel %s', async (channel, header) => {
    vi.stubEnv('VITE_BUILD_CHANNEL', channel);
    const headers = await createClientMetaHeaders()();
    expect(headers['X-Build-Channel']).toBe(header);
  });

  it.each([
    ['0123456789ab-2025-03-04T05:06:07.089Z', true],
    ['000000000000-2025-03-04T05:06:07.089Z', true],
    ['a'.repeat(80), true],
    ['a'.repeat(81), false],
    ['v1.2+build:7_x-y', true],
    ['0123456789ab 2025', false],
    [' 0123456789ab', false],
    ['0123456789ab/2025', false],
    ['', false],
  ])('build id %j is sent: %s', async (buildId, sent) => {
    vi.stubEnv('VITE_BUILD_ID', buildId);
    const headers = await createClientMetaHeaders()();
    expect(headers['X-Build-Id']).toBe(sent ? buildId : undefined);
  });

  it('asks for the version again until it gets it, then keeps that map', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const headers = createClientMetaHeaders();

    bridge.fail('plugin:app|version', 'Command plugin:app|version not found');
    const first = await headers();
    expect(first).not.toHaveProperty('X-App-Version');
    expect(first['X-Client-Capabilities']).toBe(CAPABILITIES);
    expect(warned).toHaveBeenCalledWith(
      '[client-meta] failed to read app version:',
      'Command plugin:app|version not found',
    );

    bridge.handle('plugin:app|version', () => '2.4.1');
    const second = await headers();
    expect(second['X-App-Version']).toBe('2.4.1');

    // Kept: no further lookups, and settings read later do not change it.
    const kept = { ...second };
    bridge.fail('plugin:app|version', 'gone');
    vi.stubEnv('VITE_BUILD_CHANNEL', 'prod');
    second['X-Extra'] = 'added by a caller';
    const third = await headers();
    expect(third).toStrictEqual(kept);
    expect(third).not.toBe(second);
    expect(bridge.callsTo('plugin:app|version')).toHaveLength(2);
  });

  it('treats an answer that is not a version as a failure', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const headers = createClientMetaHeaders();
    bridge.handle('plugin:app|version', () => null);
    expect(await headers()).not.toHaveProperty('X-App-Version');
    bridge.handle('plugin:app|version', () => '2.4.1');
    expect((await headers())['X-App-Version']).toBe('2.4.1');
  });
});

describe('adding a capability to one request', () => {
  it.each([
    ['a,b', 'c', 'a,b,c'],
    [' a , ,b,', 'c', 'a,b,c'],
    ['a,b', 'a', 'a,b'],
    ['', 'c', 'c'],
  ])('%j with %s gives %j', (current, name, expected) => {
    const record: Record<string, string> = { 'X-Client-Capabilities': current };
    addCapability(record, name);
    expect(record['X-Client-Capabilities']).toBe(expected);

    const headers = new Headers({ 'x-client-capabilities': current });
    addCapability(headers, name);
    expect(headers.get('X-Client-Capabilities')).toBe(expected);
  });

  it('starts the list when the request has none', () => {
    const record: Record<string, string> = {};
    addCapability(record, 'playback-manifest-v2');
    expect(record).toEqual({ 'X-Client-Capabilities': 'playback-manifest-v2' });
  });
});

describe('language header', () => {
  it.each([
    ['en', 'en'],
    ['ja', 'ja'],
    ['ko', 'ko'],
    ['es', 'en'],
    ['fr', 'en'],
    ['', 'en'],
  ])('locale %j sends %s', (locale, language) => {
    expect(languageHeaders(locale)).toEqual({ language });
  });

  it("defaults to the window's locale", () => {
    applyLocaleFromSettings({ locale: 'ko' });
    expect(languageHeaders()).toEqual({ language: 'ko' });
  });
});
