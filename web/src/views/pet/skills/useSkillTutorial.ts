// Wires the tutorial receiver to the page: listens to "skills://tutorial" for the page's life,
// dismisses the shown tutorial when the window's pet changes, plays the hint's skill when the
// user tries it, and tells the main window what became of each hint.
import { useCallback, useEffect, useRef, useState } from 'react';

import { emitTo, invoke, ListenerScope } from '../../../frame/bridge';
import type { NativeSkillId } from '../../../skills/skillIds';
import { SKILL_TUTORIAL_EVENT } from '../../../skills/tutorialEvent';
import { createPracticeReporter, practiseHint } from './optionalPractice';
import type { SkillOutcome } from './timedAwaySkill';
import { PetTutorialReceiver, type ShownTutorial } from './tutorialReceiver';

export const HINT_DISMISSED_BY_USER = 'user_dismissed';
export const HINT_PET_CHANGED = 'pet_changed';
// The hint's skill was played through: the hint has done its job.
const HINT_PRACTISED = 'practised';

export interface SkillTutorialView {
  readonly shown: ShownTutorial | null;
  noteHintDrawn(): void;
  dismiss(): void;
  // Plays the shown hint's skill.
  tryHint(): void;
}

export interface SkillTutorialPlayback {
  isMenuOpen(): boolean;
  cancelTimedAway(requestId: string | null): void;
  practice(skill: NativeSkillId, intentId: string): Promise<SkillOutcome>;
}

const reportPractice = createPracticeReporter({ emitTo }, () => Date.now());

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
          onHintPresented: (event) =>
            reportPractice({
              correlationId: event.correlationId,
              petId: event.petId,
              skill: event.skillId,
              stage: 'shown',
            }),
          onHintClosed: (event, reason) => {
            if (reason !== HINT_PRACTISED) {
              reportPractice({
                correlationId: event.correlationId,
                petId: event.petId,
                skill: event.skillId,
                stage: 'dismissed',
                reason,
              });
            }
          },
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
      receiver.dismiss(HINT_PET_CHANGED);
    }
  }, [receiver, petId]);

  const noteHintDrawn = useCallback(() => receiver.noteHintDrawn(), [receiver]);
  const dismiss = useCallback(() => receiver.dismiss(HINT_DISMISSED_BY_USER), [receiver]);
  const tryHint = useCallback(() => {
    const hint = receiver.current;
    if (hint === null || !hint.hint) {
      return;
    }
    void practiseHint(
      hint.event,
      crypto.randomUUID(),
      (skill, intentId) => playbackRef.current.practice(skill, intentId),
      reportPractice,
    ).then((completed) => {
      if (completed && receiver.current === hint) {
        receiver.dismiss(HINT_PRACTISED);
      }
    });
  }, [receiver]);
  return { shown, noteHintDrawn, dismiss, tryHint };
}
