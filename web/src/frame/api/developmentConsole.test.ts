// @vitest-environment jsdom

import { afterEach, describe, expect, it, vi } from 'vitest';

import { exposeDevelopmentConsole } from './developmentConsole';

describe('exposeDevelopmentConsole', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
    delete window.__zorlanDevelopment;
  });

  it.each([
    ['dev', true],
    ['', true],
    ['prod', false],
  ])('channel %j exposes the client: %s', (channel, exposed) => {
    vi.stubEnv('VITE_BUILD_CHANNEL', channel);
    exposeDevelopmentConsole(window);
    expect(window.__zorlanDevelopment !== undefined).toBe(exposed);
    if (exposed) {
      expect(typeof window.__zorlanDevelopment?.api.authorizedFetch).toBe('function');
    }
  });
});
