// The page's bridge to the native side and the other windows.
export { Channel } from './channel';
export {
  type AssetCacheError,
  type CommandError,
  type DeviceToolError,
  errorIncludes,
  errorText,
  isAssetCacheError,
  isDeviceToolError,
  isSignInError,
  type SignInError,
} from './commandError';
export { installTransport, resetTransport } from './connection';
export type { EventHandler, EventRecord, UnlistenFn } from './eventRecord';
export { emit, emitTo, listen, once, windowLabel } from './events';
export {
  createFakeBridge,
  type FakeArgs,
  type FakeBridge,
  type FakeBridgeOptions,
  type HeldCommand,
  type RecordedCall,
  type RecordedEmit,
  type Responder,
} from './fakeBridge';
export { convertFileSrc, packagedMediaUrl } from './fileAddress';
export { followState, type FollowStateOptions } from './followState';
export { type InvokeArgs, invoke } from './invoke';
export { ListenerScope } from './listenerScope';
export { checkedHandler, checkPayload } from './payloadCheck';
export {
  loadSchemeUrl,
  type SchemeBodies,
  type SchemeBodyKind,
  SchemeRequestError,
} from './schemeRequest';
export type { BridgeTransport, TransportAnswer, TransportInbound } from './transport';
export { useBridgeListeners } from './useBridgeListeners';
export { createWebChannelTransport, type WebChannelBridge } from './webChannelTransport';
export { TimeoutError, withTimeout } from './withTimeout';
