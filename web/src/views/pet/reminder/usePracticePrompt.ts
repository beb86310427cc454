// The pet's side of the practice reminder: when the main window began one, the pet opens its
// prompt; the user submits it; the card's Okay (or a second start) ends it.
import { useCallback, useState } from 'react';

import { errorText, useBridgeListeners } from '../../../frame/bridge';
import {
  openPracticePrompt,
  PRACTICE_COMPLETED_EVENT,
  submitPracticePrompt,
  TUTORIAL_BEGUN_EVENT,
} from '../../../reminders/practice';

export interface PracticePrompt {
  // The practice waiting to be submitted, or none.
  tutorialId: string | null;
  submitting: boolean;
  submit(): void;
}

export function usePracticePrompt(): PracticePrompt {
  const [tutorialId, setTutorialId] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  useBridgeListeners(
    'reminders',
    (scope) => {
      void scope.listen(TUTORIAL_BEGUN_EVENT, ({ source }) => {
        if (source !== 'main') {
          return;
        }
        openPracticePrompt().then(setTutorialId, (error: unknown) => {
          console.warn('[reminders] failed to open the practice prompt', errorText(error));
        });
      });
      void scope.listen(PRACTICE_COMPLETED_EVENT, ({ source }) => {
        if (source === 'native') {
          setTutorialId(null);
        }
      });
    },
    [],
  );

  const submit = useCallback(() => {
    if (tutorialId === null || submitting) {
      return;
    }
    setSubmitting(true);
    submitPracticePrompt(tutorialId)
      .then(
        () => setTutorialId((current) => (current === tutorialId ? null : current)),
        (error: unknown) => {
          console.warn('[reminders] failed to submit the practice prompt', errorText(error));
          // A practice that is over cannot be sent again.
          if (errorText(error).includes('no longer active')) {
            setTutorialId(null);
          }
        },
      )
      .finally(() => setSubmitting(false));
  }, [tutorialId, submitting]);

  return { tutorialId, submitting, submit };
}
