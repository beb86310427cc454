// Settings written before the application starts, for cases that need a state a user would have
// reached by hand.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The configuration folder the application names after its bundle identifier.
export const CONFIG_FOLDER = 'com.corvelle.tovrin';

// One local pet, "mochi", active and switched on, in English: the pet has something to show
// from the start.
export function seedLocalPet(env) {
  const folder = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER);
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, 'settings.json'),
    JSON.stringify({
      activePetId: 'mochi',
      pets: [{ id: 'mochi', name: 'Mochi' }],
      petEnabled: true,
      locale: 'en',
      localeInitialized: true,
    }),
  );
}

// The assistant's folder grants, as the settings sheet's "Add folder…" would have stored them.
export function grantDeviceFolders(env, folders) {
  const folder = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER);
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, 'device-access.json'),
    JSON.stringify({
      version: 1,
      grantedFolders: folders,
      scriptsEnabled: false,
      locationToolEnabled: false,
    }),
  );
}
