// The Ask window closes before a sign-out (its conversation belongs to the account that
// leaves) and before a relaunch into an update.
import { invoke } from '../../frame/bridge';

export const ASK_CLOSE_POLLS = 20;
export const ASK_CLOSE_POLL_MS = 100;

type Call = (command: string) => Promise<unknown>;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface AskCloseOptions {
  // A sign-out must not be held back by a window that cannot answer; a relaunch wants to know.
  swallowErrors: boolean;
  call?: Call;
  wait?: (ms: number) => Promise<void>;
}

// Asks the Ask window to close and, when it agreed, waits (at most 20 looks, 100 ms apart)
// until it is no longer visible.
export async function closeAskWindow({
  swallowErrors,
  call = (command) => invoke(command),
  wait = pause,
}: AskCloseOptions): Promise<void> {
  try {
    if ((await call('request_ask_close')) !== true) {
      return;
    }
    for (let look = 1; look <= ASK_CLOSE_POLLS; look += 1) {
      if ((await call('is_ask_window_visible')) === false) {
        return;
      }
      if (look < ASK_CLOSE_POLLS) {
        await wait(ASK_CLOSE_POLL_MS);
      }
    }
  } catch (error) {
    if (!swallowErrors) {
      throw error;
    }
    console.warn('[ask] failed to close the Ask window before sign-out', error);
  }
}
