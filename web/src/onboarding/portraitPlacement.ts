// The certificate portrait's placement, asked of the native side once per companion and
// picture: the selected companion's panel asks in advance, the certificate uses the answer.
import { useEffect, useState } from 'react';
import { z } from 'zod';

import { invoke } from '../frame/bridge';
import type { Companion } from './catalog';
import { portraitAnalysisArgs, type PortraitPlacement } from './companionPicture';

const placementSchema = z
  .strictObject({
    scale: z.number().finite(),
    translateXPercent: z.number().finite(),
    translateYPercent: z.number().finite(),
  })
  .nullable();

export type AnalyzePortrait = (args: Record<string, string>) => Promise<unknown>;

const analyzeWithNative: AnalyzePortrait = (args) => invoke('analyze_certificate_portrait', args);

const answers = new Map<string, Promise<PortraitPlacement | null>>();

// null when the picture cannot be measured or analysed: the portrait is then drawn unplaced.
export function portraitPlacement(
  companion: Pick<Companion, 'id' | 'standingPoseUrl'>,
  analyze: AnalyzePortrait = analyzeWithNative,
): Promise<PortraitPlacement | null> {
  const args = portraitAnalysisArgs(companion);
  if (args === null) {
    return Promise.resolve(null);
  }
  const key = JSON.stringify(args);
  let answer = answers.get(key);
  if (answer === undefined) {
    answer = analyze(args).then(
      (value) => {
        const parsed = placementSchema.safeParse(value);
        return parsed.success ? parsed.data : null;
      },
      (error: unknown) => {
        // A failed analysis may succeed later (a download that timed out).
        answers.delete(key);
        console.warn('[adoption] certificate portrait analysis failed', error);
        return null;
      },
    );
    answers.set(key, answer);
  }
  return answer;
}

export function usePortraitPlacement(
  companion: Pick<Companion, 'id' | 'standingPoseUrl'> | null,
  analyze?: AnalyzePortrait,
): PortraitPlacement | null {
  const [placement, setPlacement] = useState<{ key: string; value: PortraitPlacement } | null>(
    null,
  );
  const id = companion?.id ?? null;
  const url = companion?.standingPoseUrl ?? null;
  const key = `${id}|${url}`;
  useEffect(() => {
    if (id === null) {
      return undefined;
    }
    let live = true;
    void portraitPlacement({ id, standingPoseUrl: url }, analyze).then((value) => {
      if (live && value !== null) {
        setPlacement({ key, value });
      }
    });
    return () => {
      live = false;
    };
  }, [key]);
  return placement !== null && placement.key === key ? placement.value : null;
}

// For tests: every page starts with no answers.
export function forgetPortraitPlacements(): void {
  answers.clear();
}
