// The onboarding's analytics events: the shell hands its analytics client's `track` in; a
// screen used on its own records nothing.
export type RecordEvent = (name: string, properties?: Record<string, unknown>) => void;

export const recordNothing: RecordEvent = () => {};
