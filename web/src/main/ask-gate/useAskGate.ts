// The main window's Ask gate: one for the window's life, made when the start-up work first
// mounts its relays, and whether Ask may open now; and the active pet it is told of.
import { useCallback, useEffect, useRef, useState } from 'react';

import type { PetProfile } from '../petProfile';
import { type AskGate, createAskGate } from './askGate';
import { publishGateSnapshot } from './askRelays';
import { backEndGateRequests } from './gateRequests';

export interface AskGateHandle {
  gate(): AskGate;
  available: boolean;
}

export function useAskGate(): AskGateHandle {
  const gateRef = useRef<AskGate | null>(null);
  const [available, setAvailable] = useState(false);
  const gate = useCallback(() => {
    gateRef.current ??= createAskGate({
      requests: backEndGateRequests,
      publish: (snapshot) => {
        publishGateSnapshot(snapshot);
        setAvailable(snapshot.available);
      },
    });
    return gateRef.current;
  }, []);
  return { gate, available };
}

// Tells the gate which pet is active. The shell calls it after its start-up work, which makes the
// gate and mounts its relays first.
export function useAskGatePet(
  gate: () => AskGate,
  activePet: Pick<PetProfile, 'id' | 'name'> | null,
): void {
  const petId = activePet?.id ?? null;
  const petName = activePet?.name ?? null;
  useEffect(() => {
    gate().setPet(petId === null ? null : { id: petId, name: petName, mediaVersions: null });
  }, [gate, petId, petName]);
}
