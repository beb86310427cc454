// The text a screen shows for a failure: an exception by its message, a command's error value
// by its text.
import { errorText } from '../../frame/bridge';

export function shownError(error: unknown): string {
  return error instanceof Error ? error.message : errorText(error);
}
