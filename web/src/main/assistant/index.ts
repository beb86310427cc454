export {
  AssistantStreamRelay,
  offeredKind,
  type StreamRelayOperations,
} from './assistantStreamRelay';
export { installAssistantStreamRelay, type RelayWindowEvents } from './installAssistantStreamRelay';
export { assistantStreamSeams } from './mainAssistantSeams';
