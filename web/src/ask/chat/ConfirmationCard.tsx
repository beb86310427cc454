// The assistant's requests during a turn: approving a web search, or sharing the location.
import { useLocale } from '../../frame/i18n';
import type { TurnConfirmation } from '../conversation/turnState';

export interface ConfirmationCardProps {
  confirmation: TurnConfirmation;
  onSearch(decision: 'approve' | 'decline'): void;
  onLocation(approved: boolean): void;
}

export default function ConfirmationCard({ confirmation, onSearch, onLocation }: ConfirmationCardProps) {
  const { LL } = useLocale();
  if (confirmation.kind === 'search') {
    return (
      <div className="ask-card" role="group" aria-label={LL.ask.search.title()}>
        <p className="ask-card-title">{LL.ask.search.title()}</p>
        <p className="ask-card-body">{confirmation.message}</p>
        <div className="ask-card-actions">
          <button type="button" className="ask-secondary-button" onClick={() => onSearch('decline')}>
            {LL.ask.search.decline()}
          </button>
          <button type="button" className="ask-primary-button" onClick={() => onSearch('approve')}>
            {LL.ask.search.approve()}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="ask-card" role="group" aria-label={LL.ask.location.title()}>
      <p className="ask-card-title">{LL.ask.location.title()}</p>
      <p className="ask-card-body">{LL.ask.location.body()}</p>
      <div className="ask-card-actions">
        <button type="button" className="ask-secondary-button" onClick={() => onLocation(false)}>
          {LL.ask.location.deny()}
        </button>
        <button type="button" className="ask-primary-button" onClick={() => onLocation(true)}>
          {LL.ask.location.allow()}
        </button>
      </div>
    </div>
  );
}
