// Rating an answer: thumbs up at once; thumbs down asks for a reason (and an optional comment).
import { type FormEvent, useId, useState } from 'react';

import { ASK_FEEDBACK_REASONS } from '../../frame/analytics/superpowerRegistry';
import { useLocale } from '../../frame/i18n';
import type { TurnRating } from '../conversation/turnRatings';
import ThumbIcon from './ThumbIcon';


export interface RatingControlsProps {
  rating: TurnRating | undefined;
  onRate(rating: TurnRating, feedback?: { reasons: string[]; comment: string }): Promise<boolean>;
}

export default function RatingControls({ rating, onRate }: RatingControlsProps) {
  const { LL } = useLocale();
  const [asking, setAsking] = useState(false);
  const [reason, setReason] = useState<string | null>(null);
  const [comment, setComment] = useState('');
  const [busy, setBusy] = useState(false);
  const name = useId();

  const rate = async (value: TurnRating, feedback?: { reasons: string[]; comment: string }) => {
    setBusy(true);
    const done = await onRate(value, feedback);
    setBusy(false);
    if (done) {
      setAsking(false);
      setReason(null);
      setComment('');
    }
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (reason !== null) {
      void rate('down', { reasons: [reason], comment });
    }
  };

  return (
    <div className="ask-rating">
      <div className="ask-rating-buttons" role="group" aria-label={LL.ask.rating.label()}>
        <button
          type="button"
          className="ask-rating-button"
          data-rating="up"
          aria-pressed={rating === 'up'}
          aria-label={LL.ask.rating.up()}
          title={LL.ask.rating.up()}
          disabled={busy}
          onClick={() => void rate('up')}
        >
          <ThumbIcon />
        </button>
        <button
          type="button"
          className="ask-rating-button"
          data-rating="down"
          aria-pressed={rating === 'down'}
          aria-expanded={asking}
          aria-label={LL.ask.rating.down()}
          title={LL.ask.rating.down()}
          disabled={busy}
          onClick={() => setAsking((open) => !open)}
        >
          <ThumbIcon down />
        </button>
      </div>
      {asking && (
        <form className="ask-rating-form" onSubmit={submit}>
          <fieldset className="ask-rating-reasons">
            <legend>{LL.ask.rating.why()}</legend>
            {ASK_FEEDBACK_REASONS.map((code) => (
              <label key={code} className="ask-rating-reason">
                <input type="radio" name={name} value={code} checked={reason === code} onChange={() => setReason(code)} />
                {LL.ask.rating.reasons[code]()}
              </label>
            ))}
          </fieldset>
          <textarea
            className="ask-rating-comment"
            rows={2}
            value={comment}
            placeholder={LL.ask.rating.comment()}
            aria-label={LL.ask.rating.comment()}
            onChange={(event) => setComment(event.target.value)}
          />
          <div className="ask-card-actions">
            <button type="button" className="ask-secondary-button" onClick={() => setAsking(false)}>
              {LL.ask.cancel()}
            </button>
            <button type="submit" className="ask-primary-button" disabled={reason === null || busy}>
              {LL.ask.rating.submit()}
            </button>
          </div>
        </form>
      )}
    </div>
  );
}
