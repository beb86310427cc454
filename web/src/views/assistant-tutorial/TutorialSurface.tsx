// One snapshot of the assistant tutorial drawn: the dimmed scene and what the step shows.
import { type CSSProperties, useLayoutEffect, useRef } from 'react';

import { convertFileSrc, packagedMediaUrl } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { LoopingVideoView } from '../../frame/media/LoopingVideoView';
import type { TutorialAction, TutorialSnapshot } from './snapshot';

export interface TutorialSurfaceProps {
  readonly snapshot: TutorialSnapshot;
  readonly inputText: string;
  readonly onAction: (action: TutorialAction, method?: 'enter' | 'submit_button') => void;
  readonly answerText: string;
  readonly answerComplete: boolean;
  readonly completing: boolean;
  readonly completionError: string | null;
}

const HIDDEN_STEPS = new Set(['preparing', 'completed', 'skipped']);
// The practice reminder is typed into the same practice field; its card then comes from the
// reminder window, over the backdrop and the heading alone.
const PANEL_STEPS = new Set(['ask-typing', 'ask-input', 'thinking', 'answer', 'next', 'reminder-typing', 'reminder-input']);
const TYPING_STEPS = new Set(['ask-typing', 'ask-input', 'reminder-typing', 'reminder-input']);
const INPUT_STEPS = new Set(['ask-input', 'reminder-input']);
const MIN_INPUT_HEIGHT = 68;
const DAYS = [1, 2, 3, 4, 5] as const;

function petSex(pronoun: string): string {
  return pronoun === 'he' ? 'boy' : pronoun === 'she' ? 'girl' : 'neutral';
}

function asset(name: string): string {
  return packagedMediaUrl(`assets/assistant-tutorial/${name}`);
}

function usePracticeInputHeight(active: boolean) {
  const panel = useRef<HTMLElement>(null);
  const line = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const node = line.current;
    if (!active || node === null || panel.current === null) {
      return undefined;
    }
    const measure = () =>
      panel.current?.style.setProperty(
        '--tutorial-input-height',
        `${Math.max(MIN_INPUT_HEIGHT, node.getBoundingClientRect().height + 24)}px`,
      );
    measure();
    if (typeof ResizeObserver === 'undefined') {
      return undefined;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, [active]);
  return { panel, line };
}

export function TutorialSurface({
  snapshot,
  inputText,
  onAction,
  answerText,
  answerComplete,
  completing,
  completionError,
}: TutorialSurfaceProps) {
  const { LL } = useLocale();
  const { step, target } = snapshot;
  const typing = TYPING_STEPS.has(step);
  const { panel, line } = usePracticeInputHeight(typing);
  const hidden = HIDDEN_STEPS.has(step);
  const interrupt = () => onAction('interrupted');
  const answerLines = answerText.split('\n');
  const asked = step === 'thinking' || step === 'answer' || step === 'next';

  return (
    <div
      className="assistant-tutorial"
      role="dialog"
      aria-modal="true"
      aria-label={LL.ui.assistantTutorial.assistantTutorial()}
      data-native="true"
      data-step={step === 'next' ? 'answer' : step}
      data-answer-ready={step === 'next' && answerComplete ? 'true' : 'false'}
    >
      {hidden ? null : (
        <>
          <div className="assistant-tutorial__backdrop" />
          {step === 'complete' ? null : (
            <header className="assistant-tutorial__heading">
              <h1>{LL.assistantUpdate.tutorialHeading({ petSex: petSex(target.petPronoun) })}</h1>
              <button type="button" className="assistant-tutorial__skip" onClick={() => onAction('skip')}>
                {LL.ui.assistantTutorial.skip()}
              </button>
            </header>
          )}
          {step === 'summon' || step === 'complete' ? (
            <div className={`assistant-tutorial__pet${step === 'complete' ? ' is-centred' : ''}`}>
              <p className="assistant-tutorial__bubble" role="status">
                {step === 'summon'
                  ? LL.ui.assistantTutorial.doubleTapShiftOrDoubleClickMe()
                  : LL.assistantUpdate.tutorialComplete()}
              </p>
              {step === 'complete' ? (
                <div className="assistant-tutorial__complete">
                  <button
                    type="button"
                    className="assistant-tutorial__got-it"
                    disabled={completing}
                    aria-busy={completing}
                    onClick={() => onAction('got-it')}
                  >
                    {LL.ui.assistantTutorial.gotIt()}
                  </button>
                  {completionError === null ? null : (
                    <p className="assistant-tutorial__error" role="alert">
                      {completionError}
                    </p>
                  )}
                </div>
              ) : null}
              <button
                type="button"
                className="assistant-tutorial__pet-button"
                aria-label={LL.ui.assistantTutorial.askValue({ targetPetName: target.petName })}
                disabled={step !== 'summon'}
                onDoubleClick={() => onAction('summon')}
              >
                <LoopingVideoView
                  source={convertFileSrc(target.sittingVideo)}
                  onFailure={step === 'complete' ? undefined : interrupt}
                  className="assistant-tutorial__pet-video"
                />
              </button>
            </div>
          ) : null}
          {PANEL_STEPS.has(step) ? (
            <section
              ref={panel}
              className={`assistant-tutorial__panel${asked ? ' is-grown' : ''}`}
              aria-label={LL.ui.assistantTutorial.practiceAsk()}
            >
              <LoopingVideoView
                source={convertFileSrc(target.lowerLeftVideo)}
                onFailure={interrupt}
                className="assistant-tutorial__paws"
              />
              {typing ? (
                <p className="assistant-tutorial__hint">
                  {step.startsWith('reminder') ? LL.assistantUpdate.tutorialReminderEnterHint() : LL.assistantUpdate.tutorialEnterHint()}
                </p>
              ) : null}
              {asked ? (
                <div className="assistant-tutorial__conversation">
                  <p className="assistant-tutorial__question">{LL.assistantUpdate.tutorialQuestion()}</p>
                  {step === 'thinking' ? (
                    <p className="assistant-tutorial__thinking" role="status">
                      {LL.ui.assistantTutorial.thinking().replace(/\.+$/, '')}
                      <span className="assistant-tutorial__dots" aria-hidden="true">
                        <span>.</span>
                        <span>.</span>
                        <span>.</span>
                      </span>
                    </p>
                  ) : (
                    <div className="assistant-tutorial__answer">
                      <p>{answerLines[0]}</p>
                      {answerLines[1] === undefined ? null : <p><strong>{answerLines[1]}</strong></p>}
                      {answerLines[2] === undefined ? null : <p>{answerLines[2]}</p>}
                    </div>
                  )}
                  {step === 'next' && answerComplete ? (
                    <>
                      <p className="assistant-tutorial__hint">{LL.assistantUpdate.tutorialOpenHint()}</p>
                      <button
                        type="button"
                        className="assistant-tutorial__guide-card"
                        aria-label={LL.assistantUpdate.openGuide()}
                        onClick={() => onAction('next')}
                      >
                        <img src={asset('guide-card-paper.png')} alt="" className="guide-card__paper" />
                        <img src={asset('guide-card-paw.png')} alt="" className="guide-card__paw" />
                        <span className="guide-card__title">{LL.assistantUpdate.guideTitle()}</span>
                        <img src={asset('guide-card-arrow.svg')} alt="" className="guide-card__arrow" />
                      </button>
                    </>
                  ) : null}
                </div>
              ) : null}
              <div className="assistant-tutorial__input">
                <div
                  ref={line}
                  className="assistant-tutorial__line"
                  role="textbox"
                  aria-readonly="true"
                  aria-label={LL.ui.assistantTutorial.presetPracticeQuestion()}
                >
                  {typing ? (
                    <>
                      {inputText}
                      <span className="assistant-tutorial__caret" aria-hidden="true" />
                    </>
                  ) : (
                    <span className="assistant-tutorial__placeholder">{LL.ui.assistantTutorial.askAnything()}</span>
                  )}
                </div>
                <button
                  type="button"
                  className="assistant-tutorial__return"
                  aria-label={LL.ui.assistantTutorial.submitPracticeQuestion()}
                  disabled={!INPUT_STEPS.has(step)}
                  style={{ '--tutorial-return-icon': `url("${asset('return.svg')}")` } as CSSProperties}
                  onClick={() => onAction('enter', 'submit_button')}
                />
              </div>
            </section>
          ) : null}
          {step === 'guide' ? (
            <div className="assistant-tutorial__guide-wrap">
              <article className="assistant-tutorial__guide">
                <p className="guide__type">{LL.assistantUpdate.guideType()}</p>
                <h2 className="guide__title">{LL.assistantUpdate.guideTitle()}</h2>
                <p className="guide__route">
                  <em>{LL.assistantUpdate.guideRoute()}</em>
                </p>
                <ol className="guide__days">
                  {DAYS.map((day) => {
                    const group = LL.assistantUpdate as unknown as Record<string, () => string>;
                    return (
                      <li key={day} className="guide__day">
                        <span className="guide__day-number">{LL.assistantUpdate.guideDay({ day })}</span>
                        <span className="guide__bar" aria-hidden="true" />
                        <div>
                          <h3>{group[`day${day}Title`]()}</h3>
                          <p>
                            <strong>{group[`day${day}Places`]()}</strong>
                          </p>
                          <p>{group[`day${day}Description`]()}</p>
                        </div>
                      </li>
                    );
                  })}
                </ol>
              </article>
              <button type="button" className="assistant-tutorial__guide-next" onClick={() => onAction('next')}>
                {LL.assistantUpdate.guideNext()}
              </button>
            </div>
          ) : null}
        </>
      )}
    </div>
  );
}
