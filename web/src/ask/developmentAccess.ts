// What the development console offers of the Ask window's assistant code: its client, stream
// and loop, with the page's own identity session as the token source.
import { sessionTokenSource } from '../frame/api/tokenSources';
import { createAssistantClient } from './api/assistantClient';
import { AskTurnLoop } from './stream/askTurnLoop';

export const assistantDevelopmentAccess = {
  createClient: () => createAssistantClient({ tokens: sessionTokenSource }),
  AskTurnLoop,
};
export type AssistantDevelopmentAccess = typeof assistantDevelopmentAccess;
