// The main window's view of reminder sync: one coordinator for the hook's lifetime, activated
// with the given account while enabled, fed by the card's and Ask's events, and the account's
// state as the native replica last reported it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { accountTokenSource, type TokenSource } from '../frame/api';
import { useBridgeListeners } from '../frame/bridge';
import { errorText } from '../frame/bridge/commandError';
import { currentTranslations } from '../frame/i18n';
import { localArea, type StorageArea } from '../frame/storage';
import {
  ACTION_RECORDED_EVENT,
  mayRequestSync,
  recordDeliveryAction,
  SYNC_REQUESTED_EVENT,
  type Track,
} from './actionAnalytics';
import { showConflictDialog } from './conflictDialog';
import { showPausedNotice, showRefusalNotice } from './syncNotices';
import { createReminderNativeClient, type ReminderNativeClient } from './nativeClient';
import type { ConflictOutcome, ReminderAccountState, ReminderOperationInput } from './schemas';
import { createReminderServerClient, type ReminderServerClient } from './serverClient';
import { setSurveyFlag, surveyFlagSet } from './surveyFlags';
import { ReminderSyncCoordinator } from './syncCoordinator';

export interface ReminderSyncServices {
  track: Track;
  native?: ReminderNativeClient;
  server?: ReminderServerClient;
  tokensFor?: (accountId: string, signal: AbortSignal) => TokenSource;
  showConflict?: (outcome: ConflictOutcome) => Promise<void>;
  // Why reminders are paused, or why a change was turned down: shown to the user.
  showNotice?: (kind: 'paused' | 'refused', reason: string) => Promise<void>;
  area?: StorageArea;
}

function defaultNotice(kind: 'paused' | 'refused', reason: string): Promise<void> {
  return kind === 'paused' ? showPausedNotice(reason) : showRefusalNotice(reason);
}

export interface ReminderSyncView {
  // The asked-for account's state; null while disabled, activating or for another account.
  state: ReminderAccountState | null;
  commit(operation: ReminderOperationInput): Promise<ReminderAccountState>;
  refresh(): Promise<ReminderAccountState | null>;
  requestSync(): void;
}

interface Published {
  accountId: string;
  state: ReminderAccountState;
}

function createCoordinator(
  services: ReminderSyncServices,
  area: StorageArea,
  publish: (published: Published) => void,
): ReminderSyncCoordinator {
  const server = services.server ?? createReminderServerClient();
  const tokensFor = services.tokensFor ?? accountTokenSource;
  const showConflict = services.showConflict ?? showConflictDialog;
  const showNotice = services.showNotice ?? defaultNotice;
  const tell = (kind: 'paused' | 'refused', reason: string) => {
    showNotice(kind, reason).catch((error: unknown) => {
      console.warn('[reminders] failed to show a notice', error);
    });
  };
  // One notice per stretch of failed activations, not one per retry.
  let pausedNoticeShown = false;
  return new ReminderSyncCoordinator({
    native: services.native ?? createReminderNativeClient(),
    list: (accountId, signal) => server.list(tokensFor(accountId, signal), signal),
    send: (accountId, operation, signal) =>
      server.send(tokensFor(accountId, signal), operation, signal),
    onState: (accountId, state) => {
      pausedNoticeShown = false;
      if (state.tutorialHandoff !== null) {
        setSurveyFlag(accountId, 'tutorial', area);
      }
      publish({ accountId, state });
    },
    onConflict: (outcome) => {
      showConflict(outcome).catch((error: unknown) => {
        console.warn('[reminders] failed to show the conflict dialog', error);
      });
    },
    onError: (error) => console.warn('[reminders] sync will retry automatically', error),
    onActivationError: (error) => {
      console.error('[reminders] failed to activate account state', error);
      if (!pausedNoticeShown) {
        pausedNoticeShown = true;
        tell('paused', errorText(error));
      }
    },
    onRefusal: (_operation, reason) => tell('refused', reason),
    texts: {
      signInBeforeEditing: () => currentTranslations().reminderSync.signInBeforeEditing(),
      accountChangedBeforeSave: () =>
        currentTranslations().reminderSync.accountChangedBeforeSave(),
    },
  });
}

export function useReminderSync(
  accountId: string | null,
  enabled: boolean,
  services: ReminderSyncServices,
): ReminderSyncView {
  const area = services.area ?? localArea;
  const [published, setPublished] = useState<Published | null>(null);
  const coordinatorRef = useRef<ReminderSyncCoordinator | null>(null);
  coordinatorRef.current ??= createCoordinator(services, area, setPublished);
  const coordinator = coordinatorRef.current;
  const track = useRef(services.track);
  track.current = services.track;

  useEffect(() => {
    setPublished(null);
    if (!enabled) {
      coordinator.deactivate();
      return;
    }
    coordinator.activate(accountId).then(
      () => console.info(`[reminders] activated ${accountId === null ? 'no account' : 'the account'}`),
      (error: unknown) => console.error('[reminders] failed to activate account state', error),
    );
  }, [coordinator, accountId, enabled]);

  useEffect(() => () => coordinator.deactivate(), [coordinator]);

  useBridgeListeners(
    'reminders',
    (scope) => {
      if (!enabled) {
        return;
      }
      void scope.listen(
        SYNC_REQUESTED_EVENT,
        ({ source }) => {
          if (!mayRequestSync(source)) {
            return;
          }
          coordinator.refreshLocalStateAndSync().catch((error: unknown) => {
            console.warn('[reminders] failed to refresh local state before sync', error);
          });
        },
        'failed to listen for sync requests',
      );
      void scope.listen(
        ACTION_RECORDED_EVENT,
        ({ payload, source }) => recordDeliveryAction(payload, source, track.current),
        'failed to listen for action analytics',
      );
    },
    [coordinator, enabled],
  );

  const commit = useCallback(
    async (operation: ReminderOperationInput) => {
      const account = coordinator.activeAccountId();
      const tutorialSeen = account !== null && surveyFlagSet(account, 'tutorial', area);
      const state = await coordinator.commit(operation);
      if (
        account !== null &&
        tutorialSeen &&
        operation.kind === 'create' &&
        operation.source.sourceRef !== 'tutorial'
      ) {
        setSurveyFlag(account, 'reminder', area);
      }
      return state;
    },
    [coordinator, area],
  );

  return useMemo(
    () => ({
      state:
        enabled && accountId !== null && published?.accountId === accountId
          ? published.state
          : null,
      commit,
      refresh: () => coordinator.refreshLocalStateAndSync(),
      requestSync: () => coordinator.requestSync(),
    }),
    [enabled, accountId, published, commit, coordinator],
  );
}
