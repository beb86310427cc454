// The square the pet is drawn in. It is the pet renderer: its mounts and unmounts are what the
// renderer lifecycle diagnostics report.
import type { ReactNode } from 'react';

import { usePetRendererLifecycle } from '../../frame/bootstrap/petRendererDiagnostics';
import type { StageGeometry } from './stageGeometry';

export interface PetStageProps {
  readonly geometry: StageGeometry;
  readonly petId: string;
  // The display attempt the stage is drawing for, or null.
  readonly displayAttemptId: string | null;
  // The slot of the video drawn, or null for the placeholder pet.
  readonly sourceSlot: string | null;
  // Whether the current drawing reached the screen.
  readonly drawn: boolean;
  // Another experience's clips hold the stage; the daily drawing stays mounted under them.
  readonly hidden?: boolean;
  readonly playbackRelease?: string;
  readonly orchestrationRelease?: string;
  readonly children: ReactNode;
}

export function PetStage({
  geometry,
  petId,
  displayAttemptId,
  sourceSlot,
  drawn,
  hidden = false,
  playbackRelease,
  orchestrationRelease,
  children,
}: PetStageProps) {
  usePetRendererLifecycle({
    pet_id: petId,
    display_attempt_id: displayAttemptId,
    source_slot: sourceSlot,
    attempt_finished: drawn,
  });
  return (
    <div
      className="pet-stage"
      data-hidden={hidden || undefined}
      data-playback-release={playbackRelease}
      data-orchestration-release={orchestrationRelease}
      style={{
        left: geometry.left,
        top: geometry.top,
        width: geometry.size,
        height: geometry.size,
      }}
    >
      {children}
    </div>
  );
}
