// Wires the tutorial receiver to the page: listens to "skills://tutorial" for the page's life,
// and dismisses the shown tutorial when the window's pet changes.
import { useCallback, useEffect, useRef, useState } from 'react';

import { emitTo, invoke, ListenerScope } from '../../../frame/bridge';
import { SKILL_TUTORIAL_EVENT } from '../../../skills/tutorialEvent';
import { PetTutorialReceiver, type ShownTutorial } from './tutorialReceiver';

export interface SkillTutorialView {
  readonly shown: ShownTutorial | null;
  noteHintDrawn(): void;
  dismiss(): void;
}

export interface SkillTutorialPlayback {
  isMenuOpen(): boolean;
  cancelTimedAway(requestId: string | null): void;
}

// `petId`: this pet's server id, else its local id.
export function useSkillTutorial(
  petId: string | null,
  playback: SkillTutorialPlayback,
): SkillTutorialView {
  const [shown, setShown] = useState<ShownTutorial | null>(null);
  const petRef = useRef(petId);
  petRef.current = petId;
  const playbackRef = useRef(playback);
  playbackRef.current = playback;
  const [receiver] = useState(
    () =>
      new PetTutorialReceiver(
        { invoke, emitTo },
        {
          petId: () => petRef.current,
          menuOpen: () => playbackRef.current.isMenuOpen(),
          now: () => Date.now(),
          cancelTimedAway: (requestId) => playbackRef.current.cancelTimedAway(requestId),
          onShownChange: setShown,
        },
      ),
  );

  useEffect(() => {
    const scope = new ListenerScope('skills');
    void scope.listen(SKILL_TUTORIAL_EVENT, (record) => receiver.deliver(record));
    return () => scope.end();
  }, [receiver]);

  useEffect(() => {
    const current = receiver.current;
    if (current !== null && current.event.petId !== petId) {
      receiver.dismiss();
    }
  }, [receiver, petId]);

  const noteHintDrawn = useCallback(() => receiver.noteHintDrawn(), [receiver]);
  const dismiss = useCallback(() => receiver.dismiss(), [receiver]);
  return { shown, noteHintDrawn, dismiss };
}
