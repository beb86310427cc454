// The events between the main window, which holds the signed-in state, and the windows that
// borrow it: names, payloads and time limits (protocol version 1).
import { z } from 'zod';

export const PROTOCOL_VERSION = 1;

// The windows that never sign in on their own; also the only accepted `targetLabel` values.
export const BRIDGED_LABELS = ['pet', 'screensaver', 'ask', 'report'] as const;
export type BridgedLabel = (typeof BRIDGED_LABELS)[number];

export const MAIN_LABEL = 'main';

export const SESSION_REQUEST_EVENT = 'auth://session-request';
export const SESSION_CHANGED_EVENT = 'auth://session-changed';
export const TOKEN_REQUEST_EVENT = 'auth://token-request';
export const SIGN_OUT_REQUEST_EVENT = 'auth://sign-out-request';

export function tokenResponseEvent(requestId: string): string {
  return `auth://token-response/${requestId}`;
}

export function signOutResponseEvent(requestId: string): string {
  return `auth://sign-out-response/${requestId}`;
}

export const RESPONSE_TIMEOUT_MS = 5_000;
export const RESEND_DELAYS_MS = [250, 1_000] as const;
export const TOKEN_RESULT_KEPT_MS = 5_000;
export const SIGN_OUT_RESULT_KEPT_MS = 10_000;

export const TOKEN_TIMEOUT_MESSAGE = 'Timed out waiting for main-window authentication.';
export const TOKEN_REFUSED_MESSAGE = 'The main window could not refresh authentication.';
export const SIGN_OUT_TIMEOUT_MESSAGE = 'Timed out waiting for main-window sign-out.';
export const SIGN_OUT_FAILED_MESSAGE = 'The main window could not sign out.';

// The bridged role of a page, from its query: the first present flag of this list wins.
const ROLE_PRECEDENCE: readonly BridgedLabel[] = ['screensaver', 'pet', 'ask', 'report'];

export function bridgedLabelOf(search: string): BridgedLabel | null {
  const present = new Set(new URLSearchParams(search).keys());
  return ROLE_PRECEDENCE.find((label) => present.has(label)) ?? null;
}

const version = z.literal(PROTOCOL_VERSION);
const targetLabel = z.enum(BRIDGED_LABELS);
const expectedUid = z.string().min(1).optional();
// A random UUID in its text form; letter case does not matter.
const requestId = z.string().regex(/^[0-9a-f-]{36}$/i);

export const sessionSchema = z.strictObject({
  uid: z.string(),
  displayName: z.string().nullable(),
  email: z.string().nullable(),
  photoUrl: z.string().nullable(),
});
export type BridgedSession = z.infer<typeof sessionSchema>;

export const sessionChangedSchema = z.strictObject({
  session: sessionSchema.nullable(),
  version,
});

export const sessionRequestSchema = z.strictObject({ targetLabel, version });

export const tokenRequestSchema = z.strictObject({
  forceRefresh: z.boolean(),
  expectedUid,
  requestId,
  targetLabel,
  version,
});
export type TokenRequest = z.infer<typeof tokenRequestSchema>;

export const tokenResponseSchema = z.strictObject({
  ok: z.boolean(),
  token: z.string().nullable(),
  uid: z.string().nullable(),
  version,
});
export type TokenResponse = z.infer<typeof tokenResponseSchema>;

export const signOutRequestSchema = z.strictObject({
  requestId,
  expectedUid,
  targetLabel,
  version,
});
export type SignOutRequest = z.infer<typeof signOutRequestSchema>;

// Success carries no error; a failure carries its text.
export const signOutResponseSchema = z.union([
  z.strictObject({ ok: z.literal(true), error: z.null(), version }),
  z.strictObject({ ok: z.literal(false), error: z.string(), version }),
]);
export type SignOutResponse = z.infer<typeof signOutResponseSchema>;
