// The folders the user granted the assistant and the switch for its scripts, as the native side
// keeps them. Only the native folder dialog adds a folder: the page never names one itself.
import { z } from 'zod';

import { invoke } from '../frame/bridge';

const deviceAccessSchema = z
  .object({
    grantedFolders: z.array(z.string()),
    // Granted folders that were moved or replaced since: they grant nothing until granted again.
    suspendedFolders: z.array(z.string()),
    scriptsEnabled: z.boolean(),
    locationToolEnabled: z.boolean(),
  })
  .strict();

export type DeviceAccess = z.infer<typeof deviceAccessSchema>;

function parse(answer: unknown): DeviceAccess {
  const read = deviceAccessSchema.safeParse(answer);
  if (!read.success) {
    throw new Error('unexpected device access record');
  }
  return read.data;
}

export async function readDeviceAccess(): Promise<DeviceAccess> {
  return parse(await invoke('get_device_access'));
}

// The record after the user chose a folder, or null when the dialog was cancelled. Choosing a
// suspended folder again makes the folder now there the grant.
export async function addGrantedFolder(): Promise<DeviceAccess | null> {
  const answer = await invoke('add_device_granted_folder');
  return answer === null ? null : parse(answer);
}

// `path` is one of the record's folders, as shown.
export async function removeGrantedFolder(path: string): Promise<DeviceAccess> {
  return parse(await invoke('remove_device_granted_folder', { path }));
}

// Whether the assistant may run commands and scripts (and send, move or delete the user's mail,
// calendar and reminder items, or run JavaScript in browser tabs); answers the stored value.
export async function setScriptsEnabled(enabled: boolean): Promise<boolean> {
  const stored = z.boolean().safeParse(await invoke('set_device_script_enabled', { enabled }));
  if (!stored.success) {
    throw new Error('unexpected script switch answer');
  }
  return stored.data;
}

// The switch behind the assistant's "location.get"; answers the record as stored.
export async function setLocationToolEnabled(enabled: boolean): Promise<DeviceAccess> {
  return parse(await invoke('set_device_location_tool_enabled', { enabled }));
}
