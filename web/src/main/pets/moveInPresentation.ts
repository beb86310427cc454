// What the main window shows of a move-in: the "Moving in" overlay while it waits for the pet's
// videos, and the recovery dialog once it failed.
import type { Species } from '../../pet-assets/resource-config';
import type { FailureStage } from '../../pet-assets/schemas';

export interface MovingPet {
  uid: string;
  petId: string;
  species: Species;
  name: string;
}

// Why a move-in failed: a file that could not be cached, no progress for too long, or the pet
// could not be made the active pet. The detail is the failure's own text, when it has one.
export type MoveInFailureSource = 'asset_cache' | 'timeout' | 'activation';

export interface MoveInFailure {
  source: MoveInFailureSource;
  detail: string | null;
}

export interface MoveInPresentation {
  petId: string;
  name: string;
  attemptId: string;
  phase: 'loading' | 'failed';
  // Display videos cached out of those the pet needs; null before the first check.
  progress: { ready: number; total: number } | null;
  // The cache's latest step for the pet.
  stage: FailureStage | null;
  failure: MoveInFailure | null;
  // The user hid the overlay; the move-in goes on behind it.
  dismissed: boolean;
}

// The shell's view of it: what is on screen, for the screen choice and the busy gates.
export function moveInOverlayOpen(presentation: MoveInPresentation | null): boolean {
  return presentation !== null && presentation.phase === 'loading' && !presentation.dismissed;
}

export function moveInRecoveryOpen(presentation: MoveInPresentation | null): boolean {
  return presentation !== null && presentation.phase === 'failed';
}
