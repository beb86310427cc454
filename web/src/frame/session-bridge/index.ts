// The session, ID tokens and sign-out, lent by the main window to the bridged windows.
export {
  createSessionBridgeClient,
  type SessionBridgeClient,
} from './client';
export { broadcastSession, type SessionBridgeHost, serveSessionBridge } from './host';
export {
  BRIDGED_LABELS,
  type BridgedLabel,
  type BridgedSession,
  bridgedLabelOf,
  PROTOCOL_VERSION,
  SESSION_CHANGED_EVENT,
  SESSION_REQUEST_EVENT,
  SIGN_OUT_FAILED_MESSAGE,
  SIGN_OUT_REQUEST_EVENT,
  SIGN_OUT_TIMEOUT_MESSAGE,
  signOutResponseEvent,
  TOKEN_REFUSED_MESSAGE,
  TOKEN_REQUEST_EVENT,
  TOKEN_TIMEOUT_MESSAGE,
  tokenResponseEvent,
} from './protocol';
