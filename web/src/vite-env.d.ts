/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_API_BASE_URL?: string;
  readonly VITE_BUILD_CHANNEL?: string;
  // Set by vite.config.ts: 12 hex digits of the commit, "-", the build's UTC time.
  readonly VITE_BUILD_ID?: string;
}
