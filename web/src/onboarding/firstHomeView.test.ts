// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { createStorageArea } from '../frame/storage';
import { createFirstHomeView } from './firstHomeView';

const pending = 'zorlan:analytics:homepage-first-view:pending:u1';
const sent = 'zorlan:analytics:homepage-first-view:sent:u1';

describe('first home view', () => {
  afterEach(() => {
    window.localStorage.clear();
    vi.restoreAllMocks();
  });

  it('records the noted path once for a signed-in account', () => {
    const view = createFirstHomeView();
    view.notePathChoice('adopt', 'u1');
    expect(window.localStorage.getItem(pending)).toBe('onboarding_adopt');
    expect(view.takeSource('u1')).toBe('onboarding_adopt');
    expect(window.localStorage.getItem(sent)).toBe('1');
    expect(window.localStorage.getItem(pending)).toBeNull();
    view.notePathChoice('invite', 'u1');
    expect(window.localStorage.getItem(pending)).toBeNull();
    expect(createFirstHomeView().takeSource('u1')).toBeNull();
  });

  it('keeps a signed-out choice in memory until an account shows its home', () => {
    const view = createFirstHomeView();
    view.notePathChoice('invite', null);
    expect(window.localStorage.length).toBe(0);
    expect(view.takeSource('u1')).toBe('onboarding_invite');
  });

  it('ignores other pending values and clears pending once sent', () => {
    window.localStorage.setItem(pending, 'somewhere');
    expect(createFirstHomeView().takeSource('u1')).toBeNull();
    window.localStorage.setItem(sent, '1');
    window.localStorage.setItem(pending, 'onboarding_adopt');
    expect(createFirstHomeView().takeSource('u1')).toBeNull();
    expect(window.localStorage.getItem(pending)).toBeNull();
  });

  it('stays once per page without a working storage', () => {
    const refused = createStorageArea('local', () => {
      throw new DOMException('denied', 'SecurityError');
    });
    const view = createFirstHomeView(refused);
    view.notePathChoice('adopt', null);
    expect(view.takeSource('u1')).toBe('onboarding_adopt');
    view.notePathChoice('adopt', null);
    expect(view.takeSource('u1')).toBeNull();
  });
});
