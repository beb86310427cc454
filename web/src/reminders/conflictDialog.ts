// The native information dialog shown when reconciliation resolved a deletion made on another
// device.
import { invoke as bridgeInvoke } from '../frame/bridge';
import { currentTranslations } from '../frame/i18n';
import type { Invoke } from './nativeClient';
import type { ConflictOutcome } from './schemas';

export async function showConflictDialog(
  outcome: ConflictOutcome,
  invoke: Invoke = bridgeInvoke,
): Promise<void> {
  const texts = currentTranslations().reminderSync;
  await invoke('plugin:dialog|message', {
    title: texts.conflictTitle(),
    message: outcome === 'recreated' ? texts.conflictRecreated() : texts.conflictDeletionWon(),
    kind: 'info',
  });
}
