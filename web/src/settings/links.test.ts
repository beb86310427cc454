import { afterEach, describe, expect, it, vi } from 'vitest';

import { settingsLinks } from './links';

describe('the product website setting', () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each<[string | undefined, string]>([
    [undefined, 'https://corvelle.app/download'],
    ['  ', 'https://corvelle.app/download'],
    ['https://downloads.example/get', 'https://downloads.example/get'],
    // Users are sent there to fetch an installer: nothing but https is taken.
    ['http://downloads.example/get', 'https://corvelle.app/download'],
    ['javascript:alert(1)', 'https://corvelle.app/download'],
    ['not a url', 'https://corvelle.app/download'],
  ])('%s gives %s', (value, expected) => {
    vi.stubEnv('VITE_PRODUCT_WEBSITE_URL', value);
    expect(settingsLinks().productWebsite).toBe(expected);
  });
});
