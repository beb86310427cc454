// The identity session of a window that hears the signed-in account from the main window, as
// the page starts it; stopped when the test finishes.
import { onTestFinished } from 'vitest';

import type { BridgedLabel } from '../../session-bridge/protocol';
import { createSessionBridgeClient } from '../../session-bridge';
import { AuthSessionController, pageAuthSessionServices } from '../authSessionController';

export function bridgedSession(label: BridgedLabel): AuthSessionController {
  const session = new AuthSessionController(
    { authority: false },
    {
      ...pageAuthSessionServices,
      bridgeClient: () => createSessionBridgeClient(label),
      reload: () => undefined,
    },
  );
  void session.start();
  onTestFinished(() => session.stop());
  return session;
}
