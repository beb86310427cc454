import * as api from './index';
import { buildSettings, RELEASE_CHANNEL } from './buildSettings';

declare global {
  interface Window {
    // Development and test builds only: the back-end client, for the DevTools console and the
    // end-to-end tests, which have no other way into the page's modules.
    __zorlanDevelopment?: { readonly api: typeof api };
  }
}

// Puts the back-end client within reach of the console, except in release builds.
export function exposeBackendClientForDevelopment(target: Window): void {
  if (buildSettings().channel === RELEASE_CHANNEL) {
    return;
  }
  target.__zorlanDevelopment = Object.freeze({ api });
}
