// The device socket's assistant seams in the main window: the stream relay and the turn watcher.
import { type AssistantSeams, inertAssistantSeams } from '../../device-socket/assistantSeams';
import { installAssistantStreamRelay } from './installAssistantStreamRelay';
import { installTurnWatcher } from './installTurnWatcher';

export const assistantStreamSeams: AssistantSeams = {
  ...inertAssistantSeams,
  createStreamRelay: (deps) => installAssistantStreamRelay(deps),
  createTurnWatcher: (account) => installTurnWatcher(account),
};
