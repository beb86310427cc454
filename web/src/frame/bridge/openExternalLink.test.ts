// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from './index';
import { openExternalLink } from './openExternalLink';

describe('openExternalLink', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('hands the link to the system opener', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    bridge.handle('plugin:opener|open_url', () => null);
    await openExternalLink('https://example.com/help');
    expect(bridge.callsTo('plugin:opener|open_url')).toEqual([
      { url: 'https://example.com/help', with: null },
    ]);
    expect(open).not.toHaveBeenCalled();
  });

  it('falls back to a detached browser window when the opener fails', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.fail('plugin:opener|open_url', 'no handler');
    await openExternalLink('https://example.com/help');
    expect(open).toHaveBeenCalledWith('https://example.com/help', '_blank', 'noopener,noreferrer');
    expect(error).toHaveBeenCalled();
  });
});
