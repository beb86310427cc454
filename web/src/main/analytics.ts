// What the main window needs from product analytics: the page's client (frame/analytics) in
// the real window; NO_ANALYTICS, which records and sends nothing, where none is given.
export interface AnalyticsSeam {
  track(name: string, properties?: Record<string, unknown>): void;
  flushAnalytics(): Promise<void>;
}

export const NO_ANALYTICS: AnalyticsSeam = {
  track: () => undefined,
  flushAnalytics: () => Promise.resolve(),
};
