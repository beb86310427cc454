// The turn stream's limits and timings.
export const MAX_SERVER_MESSAGE_BYTES = 512_000;
// Waiting messages: 32 with a slack of 4, so the 37th fails.
export const MAX_PENDING_MESSAGES = 36;
// Waiting bytes: 1,024,000 with a slack of 4,096.
export const MAX_PENDING_BYTES = 1_028_096;
export const READY_TIMEOUT_MS = 20_000;
export const IDLE_TIMEOUT_MS = 60_000;
export const IDLE_CHECK_INTERVAL_MS = 5_000;
export const MAX_RELAY_SUBSCRIPTIONS = 4;
export const RECONNECT_BASE_MS = 250;
export const RECONNECT_MAX_MS = 5_000;
export const RECONNECT_JITTER_MIN = 0.75;
export const RECONNECT_JITTER_MAX = 1.25;
export const RECONCILE_INTERVAL_MS = 10_000;

// Previews.
export const MAX_PREVIEW_TEXT = 131_072;
export const MAX_PREVIEW_JSON_BYTES = 262_144;
export const MAX_PREVIEW_SEGMENTS = 128;
export const MAX_PREVIEW_TOOLS = 64;
export const MAX_CURSOR_LENGTH = 64;

export const SUBSCRIPTION_RELEASED = 'Subscription released';
