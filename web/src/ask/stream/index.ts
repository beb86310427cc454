export { AskStreamBridge, type StreamTransport } from './askStreamBridge';
export {
  AskTurnLoop,
  INITIAL_CURSOR,
  type TurnLoopClient,
  type TurnLoopOptions,
  type TurnLoopSteps,
} from './askTurnLoop';
export { AssistantSocketError, AssistantStreamError, type SocketErrorCode } from './errors';
export * from './limits';
export {
  clientMessageSchema,
  REQUEST_EVENT,
  RESPONSE_EVENT,
  type ServerMessage,
  serverMessageSchema,
  TERMINAL_EVENT_TYPES,
  type TurnEvent,
  turnEventSchema,
} from './messages';
export { previewSchema, previewTextProblem, toolSnapshotSchema, type TurnPreview } from './previewSchema';
export { reconnectDelay } from './reconnectDelay';
export { subscribeTurnStream, type SubscribeTurnStreamOptions } from './subscribeTurnStream';
