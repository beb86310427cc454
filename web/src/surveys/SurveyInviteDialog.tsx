// A modal card that invites to a survey: share (primary) or later (secondary). Both answers
// are remembered, so only the buttons close it; focus stays inside while it is open.
import { type KeyboardEvent, useEffect, useId, useRef } from 'react';

import './surveyInviteDialog.css';

export interface SurveyInviteDialogProps {
  title: string;
  body: string;
  primaryLabel: string;
  secondaryLabel: string;
  busy?: boolean;
  error?: string | null;
  onPrimary(): void;
  onSecondary(): void;
}

export default function SurveyInviteDialog(props: SurveyInviteDialogProps) {
  const titleId = useId();
  const bodyId = useId();
  const card = useRef<HTMLDivElement>(null);
  const primary = useRef<HTMLButtonElement>(null);
  const busy = props.busy === true;

  useEffect(() => {
    primary.current?.focus();
  }, []);

  // Tab and Shift+Tab go round the card's buttons instead of leaving for the page behind.
  const keepFocusInside = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || card.current === null) {
      return;
    }
    const buttons = [...card.current.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
    if (buttons.length === 0) {
      event.preventDefault();
      card.current.focus();
      return;
    }
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !card.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !card.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div className="survey-invite" role="presentation">
      <div
        ref={card}
        className="survey-invite__card"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        onKeyDown={keepFocusInside}
      >
        <h2 id={titleId} className="survey-invite__title">
          {props.title}
        </h2>
        <p id={bodyId} className="survey-invite__body">
          {props.body}
        </p>
        {props.error !== undefined && props.error !== null && props.error !== '' && (
          <p className="survey-invite__error" role="alert">
            {props.error}
          </p>
        )}
        <div className="survey-invite__actions">
          <button
            ref={primary}
            type="button"
            className="survey-invite__button survey-invite__button--primary"
            disabled={busy}
            onClick={props.onPrimary}
          >
            {props.primaryLabel}
          </button>
          <button
            type="button"
            className="survey-invite__button"
            disabled={busy}
            onClick={props.onSecondary}
          >
            {props.secondaryLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
