// The page's analytics: started in the main and report windows; in the other windows every
// event is logged as skipped and dropped (they forward theirs to the main window instead).
import type { AuthSession } from '../auth/session';
import { setSignInAnalytics } from '../auth/signInAnalytics';
import { readWindowFlags, runsAnalytics } from '../bootstrap/windowKind';
import { invoke } from '../bridge';
import {
  flushDiagnostics,
  initDiagnosticClient,
  routeDiagnostic,
  setDiagnosticAccount,
} from '../diagnostics';
import { localArea } from '../storage';
import {
  AnalyticsClient,
  type AnalyticsClientOptions,
  createAppHeartbeatEventOptions,
  type HeartbeatSample,
} from './analyticsClient';
import { AnalyticsContextSource } from './context';
import { loadAmplitudeSdk } from './sdk';
import type { Properties } from './volume';

const pageLoadedAt = Date.now();

export interface AnalyticsStart {
  search?: string;
  userAgent?: string;
  // For tests: stand-ins for the SDK and what the page would otherwise use.
  overrides?: Partial<AnalyticsClientOptions>;
  deviceId?: () => string | null;
}

let client: AnalyticsClient | null = null;

// A client that only logs and drops, for pages without analytics and events before the start.
function pageClient(): AnalyticsClient {
  return client ?? offline;
}

function createClient(start: AnalyticsStart, search: string): AnalyticsClient {
  let current: AnalyticsClient | null = null;
  const created: AnalyticsClient = new AnalyticsClient({
    apiKey: import.meta.env.VITE_AMPLITUDE_API_KEY,
    loadSdk: loadAmplitudeSdk,
    appVersion: () => invoke<unknown>('plugin:app|version'),
    context: new AnalyticsContextSource({
      pageLoadedAt,
      sessionId: crypto.randomUUID(),
      userAgent: start.userAgent ?? globalThis.navigator?.userAgent ?? '',
    }),
    area: localArea,
    diagnostics: {
      init: () =>
        initDiagnosticClient({
          search,
          device: start.deviceId ?? (() => current?.deviceId() ?? null),
        }),
      route: routeDiagnostic,
      setAccount: setDiagnosticAccount,
      flush: flushDiagnostics,
    },
    ...start.overrides,
  });
  current = created;
  return created;
}

const offline = new AnalyticsClient({
  apiKey: undefined,
  loadSdk: () => Promise.reject(new Error('analytics is not started in this page')),
  appVersion: () => Promise.resolve(null),
  context: new AnalyticsContextSource({ pageLoadedAt, sessionId: 'unknown', userAgent: '' }),
  area: localArea,
  diagnostics: {
    init: () => {},
    route: routeDiagnostic,
    setAccount: setDiagnosticAccount,
    flush: flushDiagnostics,
  },
});

// At page start, in the main and report windows only; later calls change nothing.
export function initAnalytics(start: AnalyticsStart = {}): Promise<void> {
  const search = start.search ?? globalThis.location?.search ?? '';
  if (client !== null || !runsAnalytics(readWindowFlags(search))) {
    return Promise.resolve();
  }
  client = createClient(start, search);
  setSignInAnalytics({
    track,
    isAnalyticsReady,
    getAnalyticsUserId,
    identifyAnalyticsUser,
    resetAnalyticsUser,
  });
  return client.init();
}

export function track(name: string, properties: Readonly<Properties> = {}): void {
  pageClient().track(name, properties);
}

export function trackFirstPetDisplay(result: Properties): void {
  pageClient().trackFirstPetDisplay(result);
}

export function trackNativeAppHeartbeatSample(sample: HeartbeatSample): Promise<boolean> {
  return pageClient().trackNativeAppHeartbeatSample(sample);
}

export const dispatchAppHeartbeat = trackNativeAppHeartbeatSample;

export { createAppHeartbeatEventOptions };

export function dispatchRegistrationCompleted(userId: string, provider: string): void {
  track('registration_completed', { user_id: userId, provider });
}

export function dispatchSignInAttemptFinished(properties: Readonly<Properties>): void {
  track('sign_in_attempt_finished', properties);
}

// Tracks "registration_completed" when the identity service says the user is new.
export function trackNewRegistration(
  result: { readonly isNewUser?: boolean } | null,
  uid: string,
  provider: string,
): void {
  if (result?.isNewUser === true) {
    dispatchRegistrationCompleted(uid, provider);
  }
}

export function isAnalyticsReady(): boolean {
  return client?.isReady() ?? false;
}

export function getAnalyticsUserId(): string | null {
  return client?.userId() ?? null;
}

export function identifyAnalyticsUser(session: Pick<AuthSession, 'uid'>): void {
  pageClient().identify(session.uid);
}

export function resetAnalyticsUser(): void {
  pageClient().identify(null);
}

export function flushAnalytics(): Promise<void> {
  return pageClient().flush();
}
