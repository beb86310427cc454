import { emit, errorText } from '../../frame/bridge';

export const SHORTCUT_REQUESTED_EVENT = 'ask://shortcut-requested';

// Every window hears it; the one that owns Ask opens it.
export function requestAskFromPet(): void {
  emit(SHORTCUT_REQUESTED_EVENT, { method: 'Click pet' }).catch((error: unknown) => {
    console.warn(`[pet] failed to request Ask: ${errorText(error)}`);
  });
}
