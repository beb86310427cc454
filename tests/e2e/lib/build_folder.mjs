// The build folder under test and the settings it was configured with, read from its CMake
// cache, so that scripts/run can be given the very same settings (and then builds nothing).

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

// The build folder under test: E2E_BUILD_DIR as CTest gives it; by hand, the folder the binary
// was built in (build/bin/).
export function buildDirOf(binary) {
  const configured = (process.env.E2E_BUILD_DIR ?? '').trim();
  return configured !== '' ? configured : dirname(dirname(binary));
}

// The cache's entries ("NAME:TYPE=value" lines) as a map from name to value.
export function readCmakeCache(folder) {
  const file = join(folder, 'CMakeCache.txt');
  if (!existsSync(file)) {
    return undefined;
  }
  const entries = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const match = /^([A-Za-z0-9_.-]+):[A-Z_]+=(.*)$/.exec(line);
    if (match) {
      entries.set(match[1], match[2]);
    }
  }
  return entries;
}

// The environment that makes scripts/run configure `folder` exactly as it is, and start the
// local services on its ports; or, as {skip}, why scripts/run would not start them for it.
export function scriptsRunEnvironment(folder) {
  const cache = readCmakeCache(folder);
  if (cache === undefined) {
    return { skip: `no CMake cache in ${folder}` };
  }
  const apiBaseUrl = cache.get('ZORLAN_API_BASE_URL') ?? '';
  const channel = cache.get('ZORLAN_BUILD_CHANNEL') ?? 'dev';
  if (apiBaseUrl !== '' || channel === 'prod') {
    return { skip: 'the build is not for the local services' };
  }
  return {
    env: {
      ZORLAN_BUILD_DIR: folder,
      ZORLAN_API_BASE_URL: '',
      ZORLAN_BUILD_CHANNEL: channel,
      ZORLAN_BACKEND_PORT: cache.get('ZORLAN_LOCAL_BACKEND_PORT') || '8080',
      ZORLAN_AUTH_EMULATOR_PORT: cache.get('ZORLAN_LOCAL_AUTH_EMULATOR_PORT') || '9099',
    },
  };
}

// The back-end address the interface of the build in `folder` calls, as its cache sets it (the
// local back end's on its port, for a build for the local services); undefined without a cache.
export function builtApiBaseUrl(folder) {
  const cache = readCmakeCache(folder);
  if (cache === undefined) {
    return undefined;
  }
  const configured = cache.get('ZORLAN_API_BASE_URL') ?? '';
  if (configured !== '' || cache.get('ZORLAN_BUILD_CHANNEL') === 'prod') {
    return configured;
  }
  return `http://127.0.0.1:${cache.get('ZORLAN_LOCAL_BACKEND_PORT') || '8080'}`;
}
