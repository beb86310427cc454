// The reminder account as the main window's sync coordinator activated it.

import { invoke } from './bridge.mjs';
import { poll } from './wait.mjs';

// The epoch the coordinator activated `accountId` under: the one the native side answers for
// (reading changes nothing).
export async function activeReminderEpoch(main, accountId, waitMs) {
  return poll(waitMs, 'the account to be active for reminders', async () => {
    for (let epoch = 1; epoch <= 20; epoch += 1) {
      const answer = await invoke(main, 'get_reminder_account_state', { accountId, accountEpoch: epoch });
      if (answer.ok) return epoch;
    }
    return undefined;
  });
}
