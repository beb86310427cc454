// What the page start, the main shell and onboarding take from analytics. The entry script
// spreads `analyticsPageServices` into the page services; the main shell takes
// `mainWindowAnalytics` and `windowAnalyticsRelays`.
import { buildSettings } from '../api/buildSettings';
import type { PageServices } from '../bootstrap/pageServices';
import { getDiagnosticAccount, initDiagnosticClient, isDiagnosticReady } from '../diagnostics';
import { flushAnalytics, initAnalytics, track } from './pageAnalytics';
import * as startup from './startupEvents';
import { installSuperpowerAnalyticsBridge } from './superpower';

export const mainWindowAnalytics = {
  track: (name: string, properties?: Record<string, unknown>) => track(name, properties),
  flushAnalytics,
};

export const analyticsPageServices = {
  startAnalytics: () => {
    void initAnalytics();
  },
  // The analytics start creates the outbox too; this covers a main window whose analytics
  // start failed before it.
  startDiagnosticsOutbox: () =>
    initDiagnosticClient({ search: globalThis.location?.search ?? '' }),
  diagnosticsOutboxStarted: isDiagnosticReady,
  installSuperpowerAnalyticsBridge: async () => {
    await installSuperpowerAnalyticsBridge();
  },
  readRuntimeEnvironment: () => startup.readRuntimeEnvironment(),
  recordAppOpened: (environment, userAgent) => startup.recordAppOpened(environment, userAgent, track),
  reportPreviousCrash: () => startup.reportPreviousCrash(track),
  recordStartupCheckpoint: (elapsedMs, visibility) =>
    startup.recordStartupCheckpoint(elapsedMs, visibility, track),
  buildId: () => buildSettings().buildId,
  diagnosticAccount: getDiagnosticAccount,
  trackDiagnostic: (event, properties) => track(event, properties),
} satisfies Omit<PageServices, 'startDeviceSocket' | 'startIdentitySession'>;
