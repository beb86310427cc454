import { emitTo, errorText } from '../../frame/bridge';

export const SHORTCUT_REQUESTED_EVENT = 'ask://shortcut-requested';

export type PetAskMethod = 'Click pet' | 'new_reply_notification';

// The main window owns Ask and decides whether it opens.
export function requestAskFromPet(method: PetAskMethod = 'Click pet'): void {
  emitTo('main', SHORTCUT_REQUESTED_EVENT, { method }).catch((error: unknown) => {
    console.warn(`[pet] failed to request Ask: ${errorText(error)}`);
  });
}
