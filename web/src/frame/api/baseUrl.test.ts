import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  apiBaseUrl,
  BackendAddressError,
  backendOnLoopback,
  LOCAL_DEVELOPMENT_BASE_URL,
} from './baseUrl';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe('apiBaseUrl', () => {
  it.each([
    ['', 'dev', LOCAL_DEVELOPMENT_BASE_URL],
    ['   ', 'dev', LOCAL_DEVELOPMENT_BASE_URL],
    ['\thttps://localhost:8443/api-root///\n', 'dev', 'https://localhost:8443/api-root'],
    ['http://127.0.0.1:9000/', '', 'http://127.0.0.1:9000'],
    ['http://127.0.0.1:9000', 'staging', 'http://127.0.0.1:9000'],
    ['https://localhost:8443/', 'prod', 'https://localhost:8443'],
    [' HTTPS://localhost:8443// ', 'prod', 'HTTPS://localhost:8443'],
  ])('setting %j on channel %j gives %s', (setting, channel, expected) => {
    vi.stubEnv('VITE_API_BASE_URL', setting);
    vi.stubEnv('VITE_BUILD_CHANNEL', channel);
    expect(apiBaseUrl()).toBe(expected);
  });

  it('uses the loopback address when the setting is absent outside release builds', () => {
    vi.stubEnv('VITE_API_BASE_URL', undefined);
    vi.stubEnv('VITE_BUILD_CHANNEL', undefined);
    expect(apiBaseUrl()).toBe('http://127.0.0.1:8080');
  });
});

describe('a release build without an https back end', () => {
  it.each([
    ['', 'no back-end address'],
    ['  / ', 'not an https address'],
    ['http://127.0.0.1:8080', 'not an https address'],
    ['ftp://localhost', 'not an https address'],
    ['localhost:8443', 'not an https address'],
  ])('refuses %j before anything is sent', (setting, reason) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.stubEnv('VITE_BUILD_CHANNEL', 'prod');
    vi.stubEnv('VITE_API_BASE_URL', setting);
    let thrown: unknown;
    try {
      apiBaseUrl();
    } catch (error) {
      thrown = error;
    }
    // A TypeError like a failed fetch, so callers report it as the server being unreachable.
    expect(thrown).toBeInstanceOf(BackendAddressError);
    expect(thrown).toBeInstanceOf(TypeError);
    expect((thrown as Error).message).toContain(reason);
  });

  it('reports the refusal on the console once per page', async () => {
    vi.resetModules();
    const fresh = await import('./baseUrl');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.stubEnv('VITE_BUILD_CHANNEL', 'prod');
    vi.stubEnv('VITE_API_BASE_URL', '');
    for (let attempt = 0; attempt < 3; attempt += 1) {
      expect(() => fresh.apiBaseUrl()).toThrow(fresh.BackendAddressError);
    }
    expect(logged).toHaveBeenCalledTimes(1);
    expect(String(logged.mock.calls[0][0])).toMatch(/^\[api\] back-end client disabled: /);
  });
});

describe('backendOnLoopback', () => {
  it.each([
    ['', 'dev', true],
    ['http://localhost:8080/', 'dev', true],
    ['http://[::1]:8080', 'staging', true],
    ['https://127.0.0.1.example.com', 'dev', false],
    ['https://api.example.com', 'prod', false],
    ['', 'prod', false],
  ])('setting %j on channel %j: %s', (setting, channel, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.stubEnv('VITE_API_BASE_URL', setting);
    vi.stubEnv('VITE_BUILD_CHANNEL', channel);
    expect(backendOnLoopback()).toBe(expected);
  });
});
