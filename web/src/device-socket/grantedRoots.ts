// The folders the user granted, as the native side keeps them. Nothing is granted until the
// user picks a folder; a failed read grants nothing rather than a guessed default.
import { z } from 'zod';

import { invoke } from '../frame/bridge';

const accessRecord = z.object({ grantedFolders: z.array(z.string()) });

export async function readGrantedRoots(): Promise<string[]> {
  try {
    const read = accessRecord.safeParse(await invoke('get_device_access'));
    return read.success ? read.data.grantedFolders : [];
  } catch (error) {
    console.warn('[device-socket] granted folders unavailable', error);
    return [];
  }
}
