import {
  type AuthDevelopmentAccess,
  authDevelopmentAccess,
  type SessionBridgeDevelopmentAccess,
  sessionBridgeDevelopmentAccess,
} from '../auth/developmentAccess';
import type { AssistantDevelopmentAccess } from '../../ask/developmentAccess';
import * as api from './index';
import { buildSettings, RELEASE_CHANNEL } from './buildSettings';

export interface DevelopmentConsole {
  readonly api: typeof api;
  // The Ask window's assistant client and loop, loaded on first use.
  assistant(): Promise<AssistantDevelopmentAccess>;
  readonly auth: AuthDevelopmentAccess;
  // The bridged windows' calls to the main window's session.
  readonly sessionBridge: SessionBridgeDevelopmentAccess;
}

declare global {
  interface Window {
    // Development and test builds only: the back-end client and the identity session, for the
    // DevTools console and the end-to-end tests, which have no other way into the page's
    // modules.
    __zorlanDevelopment?: DevelopmentConsole;
  }
}

// Puts the back-end client and the identity session within reach of the console, except in
// release builds.
export function exposeDevelopmentConsole(target: Window): void {
  if (buildSettings().channel === RELEASE_CHANNEL) {
    return;
  }
  target.__zorlanDevelopment = Object.freeze({
    api,
    assistant: async () => (await import('../../ask/developmentAccess')).assistantDevelopmentAccess,
    auth: authDevelopmentAccess,
    sessionBridge: sessionBridgeDevelopmentAccess,
  });
}
