// The prelude's real collaborators: the bridge, the Gmail connector, the asset cache and the
// back end's generation list.
import { startGmailAnalyticsAttempt, trackSuperpower } from '../../frame/analytics/superpower';
import { invoke } from '../../frame/bridge';
import { preloadMedia } from '../../frame/media/preloadMedia';
import { createGenerationApi } from '../../pet-assets/generation/api';
import { readPetAssetReadiness } from '../../pet-assets/readiness';
import { readGmailConnection, requestGmailConnectLink } from '../../settings/gmailConnector';
import { settingsLinks } from '../../settings/links';
import type { TutorialSnapshot } from '../../views/assistant-tutorial/snapshot';
import { connectGmail } from './gmailConnect';
import type { PreludeDeps } from './preludeController';
import { watchRuns } from './runWatch';
import { createTutorialStarter, type StartContext } from './startTutorial';

export interface ShellHooks {
  currentUid(): string | null;
  startContext(): StartContext;
  merge(snapshot: TutorialSnapshot): void;
  switchActivePet(petId: string): Promise<void>;
  onRunCompleted(): void;
}

export function preludeServices(hooks: ShellHooks): PreludeDeps {
  const account = () => {
    const uid = hooks.currentUid();
    if (uid === null) {
      throw new Error('Account changed. Try again.');
    }
    return { uid, currentUid: hooks.currentUid };
  };
  const generations = createGenerationApi({ currentUid: hooks.currentUid });
  const send = (command: string, args?: Record<string, unknown>) => invoke<unknown>(command, args);
  return {
    invoke: send,
    gmailConnected: async (signal) => (await readGmailConnection(account(), signal)).connected,
    connectGmail: (signal) => {
      const signedIn = account();
      return connectGmail(
        {
          readConnection: (inner) => readGmailConnection(signedIn, inner),
          requestConnectLink: (inner) =>
            requestGmailConnectLink(signedIn, settingsLinks().connectorHosts, inner),
          openLink: async (url) => {
            await invoke('open_external_url', { url });
          },
          startAttempt: () => startGmailAnalyticsAttempt('pop_up_window'),
          now: () => performance.now(),
        },
        signal,
      );
    },
    permission: {
      check: async (prompt) =>
        (await invoke<unknown>('get_ask_shortcut_permission', { prompt })) === true,
      track: trackSuperpower,
    },
    start: createTutorialStarter({
      invoke: send,
      context: hooks.startContext,
      latestVersions: async (petId) => {
        const state = await generations.listPetGenerations(petId);
        const versions = new Map<string, number>();
        const note = (key: string, version: number) =>
          versions.set(key, Math.max(version, versions.get(key) ?? 0));
        state.generatedPoses.forEach((pose) => note(`pose_image:${pose.slot}`, pose.version));
        state.generatedVideos.forEach((clip) =>
          note(`transition_video:${clip.slot}`, clip.version),
        );
        return versions;
      },
      readiness: readPetAssetReadiness,
      decode: (request) => preloadMedia(request),
      merge: hooks.merge,
    }),
    switchActivePet: hooks.switchActivePet,
    track: trackSuperpower,
    watch: watchRuns,
    onRunCompleted: hooks.onRunCompleted,
    windowFocused: () => document.visibilityState === 'visible' && document.hasFocus(),
  };
}
