// An action the assistant proposes (a reminder, for one): the user confirms or cancels it.
import { useState } from 'react';

import { useLocale } from '../../frame/i18n';

export interface ActionProposalCardProps {
  operationId: string;
  kind: string | null;
  onDecide(operationId: string, decision: 'confirm' | 'cancel', kind: string | null): Promise<string | null>;
}

export default function ActionProposalCard({ operationId, kind, onDecide }: ActionProposalCardProps) {
  const { LL } = useLocale();
  const [outcome, setOutcome] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const decide = async (decision: 'confirm' | 'cancel') => {
    setBusy(true);
    setOutcome(await onDecide(operationId, decision, kind));
    setBusy(false);
  };
  if (outcome !== null) {
    return (
      <p className="ask-card-outcome" data-outcome={outcome}>
        {outcome === 'applied' ? LL.ask.action.applied() : LL.ask.action.dismissed()}
      </p>
    );
  }
  return (
    <div className="ask-card-actions">
      <button type="button" className="ask-secondary-button" disabled={busy} onClick={() => void decide('cancel')}>
        {LL.ask.cancel()}
      </button>
      <button type="button" className="ask-primary-button" disabled={busy} onClick={() => void decide('confirm')}>
        {LL.ask.action.confirm()}
      </button>
    </div>
  );
}
