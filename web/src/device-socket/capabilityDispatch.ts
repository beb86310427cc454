// One capability call: check the arguments against the table, call the native command with
// what its row passes, and turn the answer into a result object. Never throws for a command's
// failure; the caller adds the time limit.
import { errorText } from '../frame/bridge';
import { checkArgs } from './argumentCheck';
import { capabilityRow } from './capabilityTable';
import type { InvocationResult } from './frames';
import type { DevicePlatform } from './settings';

export const DEVICE_FS_ERROR_CODES: ReadonlySet<string> = new Set([
  'invalid_args',
  'not_found',
  'permission_required',
  'internal',
  'not_a_file',
  'not_a_dir',
  'already_exists',
  'too_large',
  'unsupported',
  'capability_not_allowed',
  'timeout',
]);

export interface DispatchDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  // Read at the time of every call: the user may have changed them meanwhile.
  grantedRoots(): Promise<string[]>;
  deviceId: string;
  platform: DevicePlatform;
  appVersion: string;
  // The signed-in user, a (not forced) ID token and the storage bucket, for uploads.
  uploadIdentity(): Promise<{ uid: string | null; idToken: string | null; bucket: string }>;
}

export function failure(code: string, message: string): InvocationResult {
  return { success: false, error: { code, message } };
}

function commandFailure(error: unknown): InvocationResult {
  if (typeof error === 'object' && error !== null) {
    const { code, message } = error as { code?: unknown; message?: unknown };
    const keys = Object.keys(error);
    if (
      keys.length === 2 &&
      typeof code === 'string' &&
      typeof message === 'string' &&
      DEVICE_FS_ERROR_CODES.has(code)
    ) {
      return failure(code, message);
    }
  }
  return failure('internal', errorText(error));
}

async function call(
  deps: DispatchDeps,
  command: string,
  args?: Record<string, unknown>,
): Promise<InvocationResult> {
  try {
    return { success: true, data: await deps.invoke(command, args) };
  } catch (error) {
    return commandFailure(error);
  }
}

export async function dispatchCapability(
  deps: DispatchDeps,
  capabilityId: string,
  rawArgs: Record<string, unknown>,
): Promise<InvocationResult> {
  const row = capabilityRow(capabilityId);
  if (row === undefined) {
    return failure('unsupported', `${capabilityId} not implemented on device yet`);
  }
  const checked = checkArgs(row, rawArgs);
  if (!checked.ok) {
    return failure('invalid_args', checked.message);
  }
  const { args } = checked;
  switch (row.passes) {
    case 'info':
      return {
        success: true,
        data: {
          deviceId: deps.deviceId,
          platform: deps.platform,
          appVersion: deps.appVersion,
          grantedRoots: await deps.grantedRoots(),
        },
      };
    case 'pim':
      return call(deps, 'device_pim', { args: { action: capabilityId, params: args } });
    case 'upload': {
      const { uid, idToken, bucket } = await deps.uploadIdentity();
      if (!uid || !idToken || !bucket) {
        return failure(
          'unsupported',
          'fs.upload needs a signed-in Firebase user and a storage bucket',
        );
      }
      const grantedRoots = await deps.grantedRoots();
      return call(deps, 'device_fs_upload', { args, grantedRoots, bucket, uid, idToken });
    }
    case 'nothing':
    case 'args':
    case 'argsAndRoots':
      break;
  }
  if (row.command === null) {
    return failure('unsupported', `${capabilityId} not implemented on device yet`);
  }
  if (row.passes === 'nothing') {
    return call(deps, row.command);
  }
  if (row.passes === 'args') {
    return call(deps, row.command, { args });
  }
  return call(deps, row.command, { args, grantedRoots: await deps.grantedRoots() });
}
