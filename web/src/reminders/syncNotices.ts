// The native information dialogs that tell the user why reminders stopped or a change did not
// reach the server: the reason as the native side or the server gave it.
import { invoke as bridgeInvoke } from '../frame/bridge';
import { currentTranslations } from '../frame/i18n';
import type { Invoke } from './nativeClient';

async function notice(invoke: Invoke, title: string, message: string): Promise<void> {
  await invoke('plugin:dialog|message', { title, message, kind: 'info' });
}

export function showPausedNotice(reason: string, invoke: Invoke = bridgeInvoke): Promise<void> {
  const texts = currentTranslations().reminderSync;
  return notice(invoke, texts.pausedTitle(), texts.pausedBecause({ reason }));
}

export function showRefusalNotice(reason: string, invoke: Invoke = bridgeInvoke): Promise<void> {
  const texts = currentTranslations().reminderSync;
  return notice(invoke, texts.refusedTitle(), texts.refusedBecause({ reason }));
}
