// The main window's link to the assistant's device relay.
export { CAPABILITY_NAMES, CAPABILITY_TABLE, type CapabilityRow } from './capabilityTable';
export { deviceEvents, type PushHandler } from './deviceEvents';
export { DeviceSocket, type SocketState } from './deviceSocket';
export type { AssistantSeams, AssistantStreamRelay, AssistantTurnWatcher } from './assistantSeams';
export { startDeviceSocket } from './startDeviceSocket';
