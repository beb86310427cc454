// The four native commands that hold one account's reminder replica, with their answers
// checked against the interface's own schemas.
import { invoke as bridgeInvoke } from '../frame/bridge';
import {
  accountStateSchema,
  checked,
  type ReminderAccountState,
  type ReminderOperation,
  type ReminderOperationResult,
  type ReminderSnapshot,
  type ReminderSyncReply,
  syncReplySchema,
} from './schemas';

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ReminderNativeClient {
  activate(accountId: string | null, accountEpoch: number): Promise<ReminderAccountState | null>;
  getState(accountId: string, accountEpoch: number): Promise<ReminderAccountState>;
  commit(
    accountId: string,
    accountEpoch: number,
    operation: ReminderOperation,
  ): Promise<ReminderAccountState>;
  applySync(
    accountId: string,
    accountEpoch: number,
    result: ReminderOperationResult | null,
    snapshot: ReminderSnapshot,
  ): Promise<ReminderSyncReply>;
}

const state = (value: unknown) => checked(accountStateSchema, value, 'reminder account state');

export function createReminderNativeClient(invoke: Invoke = bridgeInvoke): ReminderNativeClient {
  return {
    async activate(accountId, accountEpoch) {
      const answer = await invoke('activate_reminder_account', { accountId, accountEpoch });
      return accountId === null && answer === null ? null : state(answer);
    },
    async getState(accountId, accountEpoch) {
      return state(await invoke('get_reminder_account_state', { accountId, accountEpoch }));
    },
    async commit(accountId, accountEpoch, operation) {
      return state(
        await invoke('commit_reminder_operation', { accountId, accountEpoch, operation }),
      );
    },
    async applySync(accountId, accountEpoch, result, snapshot) {
      const answer = await invoke('apply_reminder_sync_response', {
        accountId,
        accountEpoch,
        result,
        snapshot,
      });
      return checked(syncReplySchema, answer, 'reminder sync reply');
    },
  };
}
