// The pet window's wellness run over the pet's playback layer, for the stage's experience
// layer. The invitation scheduler requests its runs.
import { type RefObject, useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';

import { invoke } from '../../../frame/bridge';
import { useLocale } from '../../../frame/i18n';
import { localArea } from '../../../frame/storage/storageArea';
import type { ActiveResourceConfig } from '../../../pet-assets/resource-config';
import { DEFAULT_ENABLED_EVENTS, wellnessMediaReadiness } from '../../../wellness/mediaReadiness';
import { domSurfaceHost } from '../../../wellness/overlay/domSurfaces';
import { FirstAppearanceTracker } from '../../../wellness/petRun/overlayFollower';
import { PetWellnessRun } from '../../../wellness/petRun/petRun';
import { presentationClient } from '../../../wellness/presentationClient';
import { pageScreensaverMirror } from '../../../wellness/stateMirror';
import { clipAddresses, publishedClips } from '../../../wellness/petRun/petClips';
import { PetPlayback } from '../../../wellness/petRun/petPlayback';
import { type PetPlaybackGate, petPlaybackGate } from '../../../wellness/petRun/playbackGate';

let pageRun: PetWellnessRun | null = null;

// The page's run, while the pet view is mounted.
export function petWellnessRun(): PetWellnessRun | null {
  return pageRun;
}

export interface WellnessRunInputs {
  readonly petId: string | null;
  readonly petName: string;
  readonly videoPaths: readonly string[];
  readonly videoRevision: number;
  readonly config: ActiveResourceConfig | null;
  // The user has the pet on the desktop.
  readonly petShown: boolean;
}

export interface PetWellnessRunView {
  // The run's clips have the stage in place of the daily drawing.
  readonly showing: boolean;
  readonly run: PetWellnessRun | null;
  readonly playback: PetPlayback | null;
}

export function usePetWellnessRun(
  layer: RefObject<HTMLDivElement | null>,
  inputs: WellnessRunInputs,
): PetWellnessRunView {
  const { LL } = useLocale();
  const latest = useRef({ inputs, LL });
  latest.current = { inputs, LL };
  const [playback, setPlayback] = useState<PetPlayback | null>(null);
  const [gate, setGate] = useState<PetPlaybackGate | null>(null);
  const runRef = useRef<PetWellnessRun | null>(null);
  const [run, setRun] = useState<PetWellnessRun | null>(null);

  useEffect(() => {
    const container = layer.current;
    if (container === null) {
      return undefined;
    }
    const clipsNow = () => publishedClips(latest.current.inputs.videoPaths);
    const host = domSurfaceHost(container);
    const gate = petPlaybackGate();
    gate.setPetShown(latest.current.inputs.petShown);
    const created = new PetPlayback(
      host,
      clipAddresses(clipsNow(), latest.current.inputs.videoRevision),
      gate,
    );
    const run = new PetWellnessRun({
      client: presentationClient(),
      invoke,
      playback: created,
      followOverlay: (listener) => pageScreensaverMirror().subscribe(listener),
      handoff: () => latest.current.inputs.config?.resources.wellness.playback.handoff ?? null,
      activityPaths: (eventId) => {
        const config = latest.current.inputs.config;
        if (config === null) {
          return null;
        }
        const readiness = wellnessMediaReadiness(
          config.resources.wellness.playback,
          clipsNow(),
          DEFAULT_ENABLED_EVENTS,
        );
        const event = readiness.events[eventId as keyof typeof readiness.events];
        return readiness.handoffMissing.length === 0 && event?.ready === true ? event.videoPaths : null;
      },
      petId: () => latest.current.inputs.petId ?? '',
      firstAppearance: new FirstAppearanceTracker(localArea),
      firstAppearanceText: () =>
        latest.current.LL.product.wellness.firstAppearance({ name: latest.current.inputs.petName }),
    });
    setPlayback(created);
    setGate(gate);
    setRun(run);
    runRef.current = run;
    pageRun = run;
    return () => {
      run.dispose();
      host.dispose();
      gate.dispose();
      if (pageRun === run) {
        pageRun = null;
      }
      setPlayback(null);
      setGate(null);
      setRun(null);
      runRef.current = null;
    };
  }, [layer]);

  // Clip addresses follow the pet's media; a visible clip whose address changed stops.
  const { petId, videoPaths, videoRevision } = inputs;
  useEffect(() => {
    playback?.setAddresses(clipAddresses(publishedClips(videoPaths), videoRevision));
  }, [playback, videoPaths, videoRevision]);

  const { petShown } = inputs;
  useEffect(() => {
    gate?.setPetShown(petShown);
  }, [gate, petShown]);

  // Another pet: the run of the old one ends.
  const previousPet = useRef(petId);
  useEffect(() => {
    if (previousPet.current !== petId) {
      previousPet.current = petId;
      void runRef.current?.petSwitched();
    }
  }, [petId]);

  const subscribe = useCallback(
    (listener: () => void) => playback?.subscribe(listener) ?? (() => {}),
    [playback],
  );
  const showing = useSyncExternalStore(subscribe, () => playback?.experienceShowing ?? false);
  return { showing, run, playback };
}
