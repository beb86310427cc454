// What the main window needs from product analytics. The analytics module is not built yet:
// until it is, the default records and sends nothing.
export interface AnalyticsSeam {
  track(name: string, properties?: Record<string, unknown>): void;
  flushAnalytics(): Promise<void>;
}

export const NO_ANALYTICS: AnalyticsSeam = {
  track: () => undefined,
  flushAnalytics: () => Promise.resolve(),
};
