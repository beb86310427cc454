export {
  AssistantStreamRelay,
  offeredKind,
  type StreamRelayOperations,
} from './assistantStreamRelay';
export {
  assistantStreamSeams,
  installAssistantStreamRelay,
  type RelayWindowEvents,
} from './installAssistantStreamRelay';
