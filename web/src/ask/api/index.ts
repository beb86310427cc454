export { AssistantApiError, type AssistantApiErrorCode } from './assistantApiError';
export {
  assistantRequestHeaders,
  type AssistantClient,
  type AssistantClientOptions,
  createAssistantClient,
} from './assistantClient';
export {
  type AssistantFile,
  AssistantFileError,
  browserDownloadName,
  DOWNLOAD_PATH,
  fetchAssistantFile,
  type FileFetchDeps,
  FILE_ERRORS,
  saveAssistantBytes,
  type SaveDeps,
  type SaveOutcome,
} from './assistantFiles';
export { OPERATIONS, type OperationName } from './operations';
export * from './records';
export {
  createAssistantFileShareLink,
  describeShareLinkError,
  type ShareLink,
  ShareLinkError,
  type ShareLinkStage,
} from './shareLink';
export { streamTurn, type StreamTurnArgs, type StreamTurnResult } from './streamTurn';
