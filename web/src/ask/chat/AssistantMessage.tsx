// An answer of the conversation: its markdown, the cards of the files it links, the proposal it
// makes, and its rating.
import { useLocale } from '../../frame/i18n';
import type { ChatMessage } from '../conversation/chatMessage';
import type { TurnRating } from '../conversation/turnRatings';
import AnswerMarkdown from '../markdown/AnswerMarkdown';
import ActionProposalCard from './ActionProposalCard';
import FileCards from './FileCards';
import RatingControls from './RatingControls';

export interface AnswerActions {
  rate(turnId: string, rating: TurnRating, feedback?: { reasons: string[]; comment: string }): Promise<boolean>;
  decideAction(operationId: string, decision: 'confirm' | 'cancel', kind: string | null): Promise<string | null>;
}

function proposalOf(event: Record<string, unknown> | undefined): { operationId: string; kind: string | null } | null {
  if (event?.kind !== 'action_proposal' || typeof event.operationId !== 'string') {
    return null;
  }
  const action = event.action as { kind?: unknown } | undefined;
  return { operationId: event.operationId, kind: typeof action?.kind === 'string' ? action.kind : null };
}

export default function AssistantMessage({
  message,
  rating,
  actions,
}: {
  message: ChatMessage;
  rating: TurnRating | undefined;
  actions: AnswerActions;
}) {
  const { LL } = useLocale();
  if (message.failedRequest !== undefined || message.id.startsWith('failure:')) {
    return (
      <div className="ask-message" data-author="assistant" data-failed="true">
        <p className="ask-turn-error">{LL.ask.requestFailed()}</p>
      </div>
    );
  }
  const proposal = proposalOf(message.event);
  const turnId = message.turnId;
  return (
    <div className="ask-message" data-author="assistant">
      <AnswerMarkdown text={message.content} />
      <FileCards content={message.content} />
      {proposal !== null && <ActionProposalCard {...proposal} onDecide={actions.decideAction} />}
      {turnId !== undefined && proposal === null && (
        <RatingControls rating={rating} onRate={(value, feedback) => actions.rate(turnId, value, feedback)} />
      )}
    </div>
  );
}
