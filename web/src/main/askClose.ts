// Before a sign-out the Ask window closes: its conversation belongs to the account that leaves.
import { invoke } from '../frame/bridge';

export const ASK_CLOSE_POLLS = 20;
export const ASK_CLOSE_POLL_MS = 100;

type Call = (command: string) => Promise<unknown>;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Asks the Ask window to close and, when it agreed, waits (at most 20 looks, 100 ms apart)
// until it is no longer visible. It never fails: a window that cannot answer must not hold
// the sign-out back.
export async function closeAskBeforeSignOut(
  call: Call = (command) => invoke(command),
  wait: (ms: number) => Promise<void> = pause,
): Promise<void> {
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
    console.warn('[ask] failed to close the Ask window before sign-out', error);
  }
}
