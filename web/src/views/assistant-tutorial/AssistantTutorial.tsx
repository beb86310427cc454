// The assistant tutorial's full-screen page: draws the run's step, prepares the pet's clips,
// types the practice texts and reports the user's gestures back to the run machine.
import './AssistantTutorial.css';

import { useCallback, useEffect, useRef, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { preloadMedia } from '../../frame/media/preloadMedia';
import type { TutorialSnapshot } from './snapshot';
import { TutorialSurface } from './TutorialSurface';
import { prefersReducedMotion, useTypewriter } from './typewriter';
import { useTutorialRun } from './useTutorialRun';

const QUESTION_STEPS = new Set(['ask-typing', 'reminder-typing']);
const ANSWER_STEPS = new Set(['answer', 'next']);

function usePreparation(
  snapshot: TutorialSnapshot | null,
  send: (action: 'ready' | 'interrupted') => void,
) {
  const runId = snapshot?.runId;
  const preparing = snapshot?.step === 'preparing';
  const target = snapshot?.target;
  useEffect(() => {
    if (!preparing || target === undefined) {
      return undefined;
    }
    let current = true;
    const clips = [target.sittingVideo, target.frontVideo, target.lowerLeftVideo];
    Promise.all(clips.map((path) => preloadMedia({ kind: 'video', path }))).then(
      () => current && send('ready'),
      () => current && send('interrupted'),
    );
    return () => {
      current = false;
    };
    // The run and the step decide; the target of one run never changes.
  }, [runId, preparing]);
}

export function AssistantTutorial() {
  const { LL, locale } = useLocale();
  const { snapshot, send } = useTutorialRun();
  const step = snapshot?.step;
  const runId = snapshot?.runId ?? '';
  const reduced = prefersReducedMotion();

  const fire = useCallback(
    (action: Parameters<typeof send>[0], method?: 'enter' | 'submit_button') => {
      send(action, method).catch(() => {});
    },
    [send],
  );
  usePreparation(snapshot, fire);

  const question =
    step === 'reminder-typing' || step === 'reminder-input'
      ? LL.product.tutorial.reminderInput()
      : LL.assistantUpdate.tutorialQuestion();
  const typed = useTypewriter(question, step !== undefined && QUESTION_STEPS.has(step), {
    perTick: reduced ? 100 : 1,
    resetKey: `${runId}:${step}:${locale}`,
    onDone: () => fire('typed'),
  });
  const inputText = step === 'ask-input' || step === 'reminder-input' ? question : typed;

  const answer = [
    LL.assistantUpdate.guideIntro(),
    LL.assistantUpdate.guideTitle(),
    LL.assistantUpdate.guideSummary(),
  ].join('\n');
  const answerText = useTypewriter(answer, step !== undefined && ANSWER_STEPS.has(step), {
    perTick: reduced ? Number.POSITIVE_INFINITY : 2,
    resetKey: runId,
  });

  // "got-it" at most once per run at a time; a failure lets the user try again.
  const [completing, setCompleting] = useState(false);
  const [completionError, setCompletionError] = useState<string | null>(null);
  const pendingGotIt = useRef<string | null>(null);
  useEffect(() => {
    setCompleting(false);
    setCompletionError(null);
    pendingGotIt.current = null;
  }, [runId]);
  const gotIt = useCallback(() => {
    if (step !== 'complete' || pendingGotIt.current === runId) {
      return;
    }
    pendingGotIt.current = runId;
    setCompleting(true);
    setCompletionError(null);
    send('got-it')
      .catch(() => {
        setCompletionError(LL.messages.assistantTutorial.couldnTFinishPleaseClickGotIt());
      })
      .finally(() => {
        if (pendingGotIt.current === runId) {
          pendingGotIt.current = null;
          setCompleting(false);
        }
      });
  }, [LL, runId, send, step]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.repeat || event.isComposing || step === undefined) {
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        if (step !== 'complete') {
          fire('escape');
        }
      } else if (event.key === 'Enter' && (step === 'ask-input' || step === 'reminder-input')) {
        event.preventDefault();
        fire('enter', 'enter');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [fire, step]);

  if (snapshot === null) {
    return null;
  }
  return (
    <TutorialSurface
      snapshot={snapshot}
      inputText={inputText}
      onAction={(action, method) => (action === 'got-it' ? gotIt() : fire(action, method))}
      answerText={answerText}
      answerComplete={answerText === answer}
      completing={completing}
      completionError={completionError}
    />
  );
}
