import { z } from 'zod';

// A command's error value: a text for most commands, a record for three families.
export type CommandError = string | DeviceToolError | AssetCacheError | SignInError;

// Closed: an asset cache record also has a code and a message, and must not pass as a
// device tool error.
const deviceToolError = z.strictObject({ code: z.string(), message: z.string() });
const assetCacheError = z.strictObject({
  stage: z.string(),
  code: z.string(),
  message: z.string(),
  ffmpegFailure: z.unknown().optional(),
});
const signInError = z.strictObject({
  message: z.string(),
  callbackReceived: z.boolean(),
  outcome: z.enum(['failed', 'cancelled', 'timed_out']),
});

export type DeviceToolError = z.infer<typeof deviceToolError>;
export type AssetCacheError = z.infer<typeof assetCacheError>;
export type SignInError = z.infer<typeof signInError>;

// Shape checks only; the owning features check codes and stages further.
export function isDeviceToolError(error: unknown): error is DeviceToolError {
  return deviceToolError.safeParse(error).success;
}

export function isAssetCacheError(error: unknown): error is AssetCacheError {
  return assetCacheError.safeParse(error).success;
}

export function isSignInError(error: unknown): error is SignInError {
  return signInError.safeParse(error).success;
}

// The text to log or show for any rejection: texts as they are, the error records by their
// message, anything else (exceptions included) by the ordinary text conversion.
export function errorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  if (typeof error === 'object' && error !== null) {
    const { name, message } = error as { name?: unknown; message?: unknown };
    // Exceptions of any realm carry a name; the command error records do not.
    if (typeof message === 'string' && typeof name !== 'string') {
      return message;
    }
  }
  return String(error);
}

// Callers that react to one particular failure match its text.
export function errorIncludes(error: unknown, fragment: string): boolean {
  return errorText(error).includes(fragment);
}
