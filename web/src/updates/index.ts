// The interface's side of application updates: the main window's controller and the prompts.
export type { UpdatePrompt } from './attemptRecord';
export { default as UpdatePromptDialog } from './UpdatePromptDialog';
export { useUpdateController, type UpdateControllerHandle } from './useUpdateController';
export {
  PET_REQUEST_INTERVAL_MS,
  PET_SOURCE,
  readPromptPayload,
  UPDATE_ACTION_EVENT,
  UPDATE_REQUEST_EVENT,
  UPDATE_SHOWN_EVENT,
  UPDATE_STATE_EVENT,
} from './petPromptProtocol';
