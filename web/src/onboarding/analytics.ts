// The onboarding's analytics events go through this seam; the page's analytics client does not
// reach these screens yet, so the default records nothing.
export type RecordEvent = (name: string, properties?: Record<string, unknown>) => void;

export const recordNothing: RecordEvent = () => {};
