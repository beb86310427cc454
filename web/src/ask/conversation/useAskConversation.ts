// The Ask page's conversation for the signed-in account, with the usage events main relays.
import { useEffect, useMemo, useSyncExternalStore } from 'react';

import { trackSuperpower } from '../../frame/analytics/superpower';
import { useAuthSession } from '../../frame/auth/useAuthSession';
import { sessionTokenSource } from '../../frame/api/tokenSources';
import { emitTo, invoke, useBridgeListeners } from '../../frame/bridge';
import { SYNC_REQUESTED_EVENT } from '../../reminders/actionAnalytics';
import { localArea, sessionArea } from '../../frame/storage/storageArea';
import { markAssistantSurveyStep } from './surveySteps';
import { type AssistantClient, createAssistantClient } from '../api';
import { AskConversation, type ConversationView } from './askConversation';
import { ConversationCache } from './conversationCache';
import { reportTurn } from './turnAnalytics';

const USAGE_EVENTS = ['assistant-usage://changed', 'assistant-usage://recovered'] as const;

export function createAskConversation(client: AssistantClient): AskConversation {
  return new AskConversation({
    client,
    invoke: (command, args) => invoke(command, args),
    local: localArea,
    session: sessionArea,
    cache: new ConversationCache(),
    track: (name, properties) => trackSuperpower(name, properties),
    reportTurn,
    markSurveyStep: (accountId, step) => markAssistantSurveyStep(localArea, accountId, step),
    requestReminderSync: () => emitTo('main', SYNC_REQUESTED_EVENT, null),
    now: () => Date.now(),
    visible: () => document.visibilityState !== 'hidden',
  });
}

export function useAskConversation(given?: AskConversation): {
  conversation: AskConversation;
  view: ConversationView;
  // The signed-in account, or null.
  accountId: string | null;
} {
  const conversation = useMemo(
    () => given ?? createAskConversation(createAssistantClient({ tokens: sessionTokenSource })),
    [given],
  );
  const { authSession } = useAuthSession();
  const uid = authSession?.uid ?? null;
  useEffect(() => {
    void conversation.setAccount(uid);
  }, [conversation, uid]);
  useEffect(() => () => conversation.dispose(), [conversation]);
  // The native side may hide the window, or the page may go, without the close handshake.
  useEffect(() => {
    const persist = () => void conversation.persist();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') {
        persist();
      }
    };
    window.addEventListener('pagehide', persist);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', persist);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [conversation]);

  useBridgeListeners(
    'ask',
    (scope) => {
      for (const name of USAGE_EVENTS) {
        scope.listen(name, (record) => {
          const payload = record.payload as { accountId?: unknown } | null;
          // Only main relays the account's usage.
          if (record.source === 'main' && payload?.accountId === conversation.account) {
            void conversation.refreshUsage();
          }
        });
      }
    },
    [conversation],
  );

  const view = useSyncExternalStore(conversation.subscribe, conversation.snapshot);
  return { conversation, view, accountId: uid };
}
