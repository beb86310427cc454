// A wellness break: the activity clips on two surfaces, and the panel with the title, the
// description, the countdown and the close button.
import { useEffect, useRef, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { invalidateCachedPetAsset, readPetAssetCacheRevisions } from '../../pet-assets';
import { activitySources } from '../../wellness/overlay/activitySources';
import {
  COUNTDOWN_REFRESH_MS,
  formatMinutesSeconds,
  remainingSeconds,
} from '../../wellness/overlay/countdown';
import { domSurfaceHost } from '../../wellness/overlay/domSurfaces';
import { hidePresentation } from '../../wellness/overlay/hidePresentation';
import type { SurfaceSlot } from '../../wellness/overlay/surfaces';
import { type Timeline, WellnessSession } from '../../wellness/overlay/wellnessSession';
import { presentationClient } from '../../wellness/presentationClient';
import type { ScreensaverState } from '../../wellness/screensaverState';
import { pageScreensaverMirror } from '../../wellness/stateMirror';
import { useEscape } from './useEscape';
import { useNow } from './useNow';

// The newest video revision published for the pet, so a republished clip is a new address.
async function videoRevision(petId: string): Promise<number> {
  try {
    const records = await readPetAssetCacheRevisions();
    return records
      .filter((record) => record.petId === petId && record.kind !== 'pose_image')
      .reduce((highest, record) => Math.max(highest, record.revision), 0);
  } catch (error) {
    console.warn('[wellness:video] failed to read cache revisions', error);
    return 0;
  }
}

const WINDOWS_AGENT = /Windows/i.test(globalThis.navigator?.userAgent ?? '');

export default function WellnessPlayer({ state }: { state: ScreensaverState }) {
  const { LL } = useLocale();
  const stage = useRef<HTMLDivElement>(null);
  const session = useRef<WellnessSession | null>(null);
  const [timeline, setTimeline] = useState<Timeline | null>(null);
  const [activeSlot, setActiveSlot] = useState<SurfaceSlot>(0);
  const playable = state.isShowing && state.videoPaths.length > 0;
  const { generation, petId } = state;
  // The clips are frozen when the generation starts: later events of it never change them.
  const [paths] = useState(() => state.videoPaths);

  useEffect(() => {
    const container = stage.current;
    if (!playable || container === null) {
      return undefined;
    }
    const host = domSurfaceHost(container);
    let current: WellnessSession | null = null;
    let cancelled = false;
    void videoRevision(petId).then((revision) => {
      if (cancelled) {
        return;
      }
      current = new WellnessSession({
        generation,
        sources: activitySources(paths, revision),
        videoPaths: paths,
        mirror: pageScreensaverMirror(),
        client: presentationClient(),
        host,
        invalidate: (slot) =>
          invalidateCachedPetAsset({ petId, kind: 'transition_video', slot, reason: 'media_error' }),
        onTimeline: (next) => setTimeline(next),
        onActiveSlot: (slot) => setActiveSlot(slot),
        windowsUserAgent: WINDOWS_AGENT,
      });
      session.current = current;
      void current.run();
    });
    return () => {
      cancelled = true;
      current?.abandon();
      session.current = null;
      host.dispose();
    };
  }, [playable, generation, petId, paths]);

  // Before the player has started (the revision read), the break can still be ended.
  const exit = () =>
    void (session.current !== null
      ? session.current.userExit()
      : hidePresentation(presentationClient(), 'wellness', generation));
  useEscape(exit);

  const counting = timeline !== null && timeline.generation === generation;
  const now = useNow(COUNTDOWN_REFRESH_MS, counting);
  const seconds = counting
    ? remainingSeconds(timeline.plannedEndMs, timeline.countdownStartMs, now)
    : null;

  return (
    <div className="wellness-player" data-generation={generation} data-active-slot={activeSlot}>
      <div className="wellness-player__stage" ref={stage} />
      {counting && (
        <section className="wellness-panel" aria-labelledby="wellness-panel-title">
          <h1 id="wellness-panel-title" className="wellness-panel__title">
            {state.title}
          </h1>
          <p className="wellness-panel__description">{state.description}</p>
          <p
            className="wellness-panel__countdown"
            aria-label={LL.app.wellness.countdownLabel()}
            data-seconds={seconds ?? undefined}
          >
            {formatMinutesSeconds(seconds ?? 0)}
          </p>
          <button type="button" className="overlay-close" onClick={exit}>
            {LL.app.wellness.close()}
          </button>
        </section>
      )}
    </div>
  );
}
