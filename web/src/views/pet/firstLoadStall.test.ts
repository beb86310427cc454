import { describe, expect, it, vi } from 'vitest';

import { type PageAddress, takeFirstLoadStall } from './firstLoadStall';

function page(search: string, hash = ''): PageAddress & { replaced: () => unknown[] } {
  const replaceState = vi.fn();
  return {
    location: { pathname: '/index.html', search, hash },
    history: { state: { kept: true }, replaceState },
    replaced: () => replaceState.mock.calls.map((call) => call[2]),
  };
}

describe('the first-load stall switch', () => {
  it.each([
    ['?pet&stall-first-load', 'dev', true, '/index.html?pet'],
    ['?stall-first-load&pet', 'dev', true, '/index.html?pet'],
    ['?pet&stall-first-load=1', 'dev', true, '/index.html?pet'],
    ['?stall-first-load', 'dev', true, '/index.html'],
    // Any other build drops the flag and comes up.
    ['?pet&stall-first-load', 'prod', false, '/index.html?pet'],
    ['?pet&stall-first-load', 'alpha', false, '/index.html?pet'],
    ['?pet&stall-first-load', '', false, '/index.html?pet'],
  ])('%s in a %s build holds back: %s', (search, channel, stalled, address) => {
    const at = page(search);
    expect(takeFirstLoadStall(at, channel)).toBe(stalled);
    expect(at.replaced()).toEqual([address]);
  });

  it.each(['?pet', '', '?pet&stall-first-loads'])('leaves %s alone', (search) => {
    const at = page(search);
    expect(takeFirstLoadStall(at, 'dev')).toBe(false);
    expect(at.replaced()).toEqual([]);
  });

  it('keeps the history entry and the fragment', () => {
    const at = page('?pet&stall-first-load', '#x');
    takeFirstLoadStall(at, 'dev');
    expect(at.history.replaceState).toHaveBeenCalledWith({ kept: true }, '', '/index.html?pet#x');
  });
});
