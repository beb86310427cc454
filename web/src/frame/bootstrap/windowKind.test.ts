import { describe, expect, it } from 'vitest';

import {
  diagnosticsRouteOf,
  isMainWindowPage,
  isOverlayPage,
  readWindowFlags,
  runsAnalytics,
  windowKindOf,
} from './windowKind';

describe('window kind from the page query', () => {
  it.each([
    // query, mounted kind, diagnostics route, overlay, analytics, main window tasks
    ['', 'main', 'main', false, true, true],
    ['?unknown&other=1', 'main', 'main', false, true, true],
    ['?pet', 'pet', 'pet', true, false, false],
    ['?pet=0', 'pet', 'pet', true, false, false],
    ['?screensaver', 'screensaver', 'screensaver', true, false, false],
    ['?ask', 'ask', null, false, false, false],
    ['?reminder', 'reminder', null, true, false, false],
    ['?report', 'report', null, false, true, false],
    ['?assistant-tutorial', 'assistant-tutorial', null, true, false, false],
    ['?ask&pet', 'ask', null, true, false, false],
    ['?pet&screensaver', 'screensaver', 'pet', true, false, false],
    ['?report&assistant-tutorial&ask', 'report', null, true, false, false],
    ['?assistant-tutorial&ask&reminder', 'assistant-tutorial', null, true, false, false],
    ['?reminder&pet', 'reminder', null, true, false, false],
  ] as const)('%j', (query, kind, route, overlay, analytics, main) => {
    const flags = readWindowFlags(query);
    expect({
      kind: windowKindOf(flags),
      route: diagnosticsRouteOf(flags),
      overlay: isOverlayPage(flags),
      analytics: runsAnalytics(flags),
      main: isMainWindowPage(flags),
    }).toEqual({ kind, route, overlay, analytics, main });
  });
});
