// Starting a tutorial run from the main window: the media are found on disk, checked ready and
// decodable, and the native start is asked with the tutorial's target. Every refusal names the
// stage it happened at, for the analytics and for the text shown.
import { makeUiMessage, type UiMessage } from '../../frame/i18n';
import { type CachedSkillAssets, cachedSkillAssetsSchema } from '../../pet-assets/resource-config';
import type { AssetRequirement, AssetStatus } from '../../pet-assets/schemas';
import {
  type TutorialSnapshot,
  tutorialSnapshotSchema,
} from '../../views/assistant-tutorial/snapshot';
import {
  findMedia,
  findTutorialMedia,
  mediaSlot,
  VERIFIED_MEMBERS,
} from './tutorialMedia';

export type StartStage =
  | 'already_starting'
  | 'already_running'
  | 'authority'
  | 'prerequisites'
  | 'restart'
  | 'cache_read'
  | 'profile_verify'
  | 'tutorial_assets'
  | 'sitting_decode'
  | 'context_changed'
  | 'native_start'
  | 'snapshot_parse';

export type PetPronoun = 'he' | 'she' | 'they';

export interface StartRequest {
  readonly mode: 'auto' | 'replay';
  readonly accountId: string;
  readonly petId: string;
  readonly petName: string;
  readonly petPronoun: PetPronoun;
}

// What the main window knows at the moment it is asked.
export interface StartContext {
  readonly accountId: string | null;
  readonly petId: string | null;
  readonly assistantAvailable: boolean;
  readonly holdsAuthority: boolean;
  readonly runActive: boolean;
}

export interface StartDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  context(): StartContext;
  // The latest generated version of each slot the back end knows, keyed "kind:slot".
  latestVersions(petId: string): Promise<ReadonlyMap<string, number>>;
  readiness(petId: string, requirements: readonly AssetRequirement[]): Promise<AssetStatus[]>;
  decode(request: { kind: 'video' | 'image'; path: string }): Promise<void>;
  // The start's answer, merged into the run the main window watches.
  merge(snapshot: TutorialSnapshot): void;
}

export type StartOutcome =
  | { readonly started: true; readonly snapshot: TutorialSnapshot }
  | { readonly started: false; readonly stage: StartStage; readonly message: UiMessage };

export const START_TEXTS = {
  prerequisites: 'messages.useAssistantTutorial.enableAssistantAndWaitForThisPet',
  notReady: 'documentFeedback.petResourcesNotReady',
  videosNotReady: 'documentFeedback.tutorialVideosNotReady',
  sittingVideo: 'documentFeedback.sittingVideoUnavailable',
  generic: 'messages.useAssistantTutorial.couldNotStartTheTutorialPleaseTry',
} as const;

const TERMINAL_STEPS = new Set(['completed', 'skipped']);

class Refusal extends Error {
  constructor(
    readonly stage: StartStage,
    readonly textKey: string,
  ) {
    super(stage);
  }
}

function refuse(stage: StartStage, textKey: string = START_TEXTS.generic): never {
  throw new Refusal(stage, textKey);
}

// Runs `work`; a failure of it becomes a refusal at `stage` with `textKey`.
async function atStage<T>(stage: StartStage, textKey: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    if (error instanceof Refusal) {
      throw error;
    }
    console.warn(`[assistant-tutorial] start failed at ${stage}`, error);
    return refuse(stage, textKey);
  }
}

function sameContext(request: StartRequest, context: StartContext): boolean {
  return (
    context.accountId === request.accountId &&
    context.petId === request.petId &&
    context.assistantAvailable
  );
}

async function verifyProfile(
  deps: StartDeps,
  request: StartRequest,
  assets: CachedSkillAssets,
): Promise<void> {
  const versions = await deps.latestVersions(request.petId);
  const requirements: AssetRequirement[] = VERIFIED_MEMBERS.map((member) => {
    const { kind, slot } = mediaSlot(member);
    const version = versions.get(`${kind}:${slot}`);
    if (version === undefined) {
      refuse('profile_verify', START_TEXTS.notReady);
    }
    return { kind, slot, version };
  });
  const statuses = await deps.readiness(request.petId, requirements);
  if (!statuses.every((status) => status.status === 'ready')) {
    refuse('profile_verify', START_TEXTS.notReady);
  }
  for (const member of VERIFIED_MEMBERS) {
    const path = findMedia(assets, member);
    if (path === null) {
      refuse('profile_verify', START_TEXTS.notReady);
    }
    await deps.decode({ kind: mediaSlot(member).kind === 'pose_image' ? 'image' : 'video', path });
  }
}

async function interruptCurrentRun(deps: StartDeps): Promise<void> {
  const answer = await deps.invoke('get_assistant_tutorial');
  const current = tutorialSnapshotSchema.nullable().parse(answer);
  if (current !== null && !TERMINAL_STEPS.has(current.step)) {
    await deps.invoke('assistant_tutorial_action', {
      runId: current.runId,
      step: current.step,
      action: 'interrupted',
    });
  }
}

async function runStart(deps: StartDeps, request: StartRequest): Promise<TutorialSnapshot> {
  const context = deps.context();
  if (context.runActive && request.mode !== 'replay') {
    refuse('already_running');
  }
  if (!context.holdsAuthority) {
    refuse('authority');
  }
  if (!sameContext(request, context) || request.petName === '') {
    refuse('prerequisites', START_TEXTS.prerequisites);
  }
  if (request.mode === 'replay') {
    await atStage('restart', START_TEXTS.generic, () => interruptCurrentRun(deps));
  }
  const assets = await atStage('cache_read', START_TEXTS.generic, async () =>
    cachedSkillAssetsSchema.parse(
      await deps.invoke('get_pet_cached_skill_assets', { petId: request.petId }),
    ),
  );
  await atStage('profile_verify', START_TEXTS.notReady, () =>
    verifyProfile(deps, request, assets),
  );
  const found = findTutorialMedia(assets);
  if (found.media === null) {
    refuse(
      'tutorial_assets',
      found.missing.includes('sittingVideo')
        ? START_TEXTS.sittingVideo
        : START_TEXTS.videosNotReady,
    );
  }
  const media = found.media;
  await atStage('sitting_decode', START_TEXTS.sittingVideo, () =>
    deps.decode({ kind: 'video', path: media.sittingVideo }),
  );
  if (!sameContext(request, deps.context())) {
    refuse('context_changed');
  }
  const answer = await atStage('native_start', START_TEXTS.generic, () =>
    deps.invoke('start_assistant_tutorial', {
      target: {
        accountId: request.accountId,
        petId: request.petId,
        petName: request.petName,
        petPronoun: request.petPronoun,
        ...media,
      },
    }),
  );
  const snapshot = await atStage('snapshot_parse', START_TEXTS.generic, async () =>
    tutorialSnapshotSchema.parse(answer),
  );
  deps.merge(snapshot);
  if (!sameContext(request, deps.context())) {
    await deps
      .invoke('assistant_tutorial_action', {
        runId: snapshot.runId,
        step: snapshot.step,
        action: 'interrupted',
      })
      .catch((error: unknown) => {
        console.warn('[assistant-tutorial] could not interrupt a run of a changed context', error);
      });
    refuse('context_changed');
  }
  return snapshot;
}

// One start at a time; a refusal answers its stage and text, anything else unexpected throws.
export function createTutorialStarter(
  deps: StartDeps,
): (request: StartRequest) => Promise<StartOutcome> {
  let starting = false;
  return async (request) => {
    if (starting) {
      return {
        started: false,
        stage: 'already_starting',
        message: makeUiMessage(START_TEXTS.generic),
      };
    }
    starting = true;
    try {
      return { started: true, snapshot: await runStart(deps, request) };
    } catch (error) {
      if (error instanceof Refusal) {
        return { started: false, stage: error.stage, message: makeUiMessage(error.textKey) };
      }
      throw error;
    } finally {
      starting = false;
    }
  };
}
