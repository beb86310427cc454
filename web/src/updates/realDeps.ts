// The controller's real services: the bridge, the Ask close wait, the page's resource hub.
import { Channel, emitTo, invoke, listen } from '../frame/bridge';
import { currentTranslations } from '../frame/i18n';
import { resourceHub } from '../frame/resources';
import { closeAskWindow } from '../ask/window/askClose';
import { openExternalLink } from '../frame/bridge/openExternalLink';
import { settingsLinks } from '../settings/links';
import type { RelayBridge } from './mainPromptRelay';
import type { RecoveryTexts, UpdateControllerDeps } from './updateController';

function recoveryTexts(): RecoveryTexts {
  const texts = currentTranslations().app.updateRecovery;
  return {
    title: texts.title(),
    retry: texts.retry(),
    later: texts.later(),
    download: texts.download(),
    permission: texts.permission(),
    disk: texts.disk(),
    signature: texts.signature(),
    rollback: texts.rollback(),
    other: texts.other(),
  };
}

export function realControllerDeps(
  track: (name: string, properties: Record<string, unknown>) => void,
): UpdateControllerDeps {
  return {
    invoke: (command, args) => invoke(command, args),
    channel: (onMessage) => new Channel<unknown>(onMessage),
    // The relaunch lets a failing Ask call through: the website is then the way to update.
    closeAsk: () => closeAskWindow({ swallowErrors: false }),
    track,
    openExternalUrl: openExternalLink,
    websiteUrl: settingsLinks().productWebsite,
    isOnline: () => resourceHub.isAvailable(),
    recoveryTexts,
    pageVisible: () => document.visibilityState === 'visible',
    pageFocused: () => document.hasFocus(),
  };
}

export const realRelayBridge: RelayBridge = {
  emitTo: (target, event, payload) => emitTo(target, event, payload),
  listen: (event, handler) => listen(event, (record) => handler(record.payload)),
};
