// What the page start and the renderer diagnostics need from subsystems that live elsewhere
// (analytics, the diagnostics outbox, the crash summary, the device socket).

export type RuntimeEnvironment = Readonly<Record<string, unknown>>;

export interface PageServices {
  startAnalytics(): void;
  startDiagnosticsOutbox(): void;
  diagnosticsOutboxStarted(): boolean;
  installSuperpowerAnalyticsBridge(): Promise<void>;
  // Resolves to the environment's properties once they passed their shape check.
  readRuntimeEnvironment(): Promise<RuntimeEnvironment>;
  recordAppOpened(environment: RuntimeEnvironment, userAgent: string): void;
  // Reads the previous crash summary and records it when it was not recorded before.
  reportPreviousCrash(): Promise<void>;
  recordStartupCheckpoint(elapsedMs: number, visibility: DocumentVisibilityState): void;
  // Loads the device socket module and starts it.
  startDeviceSocket(): Promise<void>;
  // The analytics context's build identifier and the account the diagnostics belong to.
  buildId(): string;
  diagnosticAccount(): string | null;
  trackDiagnostic(event: string, properties: Readonly<Record<string, unknown>>): void;
  // Starts the window's identity session from the page's query (the main window holds it,
  // the bridged windows borrow it).
  startIdentitySession(search: string): void;
}

export const absentPageServices: PageServices = {
  // Analytics is not built yet: nothing starts.
  startAnalytics: () => {},
  // The diagnostics outbox is not built yet: nothing starts.
  startDiagnosticsOutbox: () => {},
  // No outbox, so the main window takes no renderer diagnostics yet.
  diagnosticsOutboxStarted: () => false,
  // The superpower analytics relay is not built yet.
  installSuperpowerAnalyticsBridge: async () => {},
  // The runtime environment reader is not built yet: its properties stay empty.
  readRuntimeEnvironment: async () => ({}),
  // Analytics is not built yet: "app_opened" is not recorded.
  recordAppOpened: () => {},
  // The crash summary is not built yet: nothing is read or recorded.
  reportPreviousCrash: async () => {},
  // Analytics is not built yet: checkpoints are not recorded.
  recordStartupCheckpoint: () => {},
  // The device socket is not built yet: nothing is loaded.
  startDeviceSocket: async () => {},
  // Analytics is not built yet: no build identifier.
  buildId: () => '',
  // The playback diagnostics are not built yet: no diagnostic account.
  diagnosticAccount: () => null,
  // Analytics is not built yet: nothing is tracked.
  trackDiagnostic: () => {},
  // The page's entry installs the identity session; without it no window has one.
  startIdentitySession: () => {},
};
