// The skills page over the home and the hand-over its buttons start, for the active pet of the
// signed-in account; another account (or none) starts from the home again.
import { useCallback, useEffect, useState } from 'react';

import { activePetProfile } from '../settingsView';
import type { ShellLatestRef } from '../shellLatest';
import { type HandoffTarget, useSkillTutorialHandoff } from './useSkillTutorialHandoff';

export function useSkillsPage(
  uid: string | null,
  latest: ShellLatestRef,
  track: Parameters<typeof useSkillTutorialHandoff>[1],
) {
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(false), [uid]);
  const handoffTarget = useCallback((): HandoffTarget | null => {
    const pet = activePetProfile(latest.current.view);
    return pet === null ? null : { accountId: latest.current.uid, petId: pet.serverId ?? pet.id };
  }, [latest]);
  const handoff = useSkillTutorialHandoff(handoffTarget, track);
  return { open, setOpen, handoff };
}
