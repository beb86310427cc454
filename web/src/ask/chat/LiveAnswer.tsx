// The turn in progress (or just ended): its answer as it streams, the phase, the progress steps
// and tools, the assistant's requests and, once committed, the answer's own controls.
import { useLocale } from '../../frame/i18n';
import type { ChatMessage } from '../conversation/chatMessage';
import { isTerminal, shownAnswer, type TurnState } from '../conversation/turnState';
import type { TurnRating } from '../conversation/turnRatings';
import AnswerMarkdown from '../markdown/AnswerMarkdown';
import AssistantMessage, { type AnswerActions } from './AssistantMessage';
import ConfirmationCard from './ConfirmationCard';
import { activityOf } from './turnActivity';

export interface LiveAnswerProps {
  turn: TurnState;
  rating: TurnRating | undefined;
  actions: AnswerActions;
  onSearch(decision: 'approve' | 'decline'): void;
  onLocation(approved: boolean): void;
}

export default function LiveAnswer({ turn, rating, actions, onSearch, onLocation }: LiveAnswerProps) {
  const { LL } = useLocale();
  const text = shownAnswer(turn);
  if (turn.phase === 'committed' && turn.turnId !== null) {
    const event = turn.finalEvent ?? undefined;
    const message: ChatMessage = { id: `answer:${turn.turnId}`, author: 'assistant', content: text, turnId: turn.turnId, ...(event ? { event } : {}) };
    return (
      <li className="ask-answer" data-phase={turn.phase}>
        <AssistantMessage message={message} rating={rating} actions={actions} />
      </li>
    );
  }
  const activity = activityOf(turn);
  const running = (turn.tools?.tools ?? []).filter((tool) => tool.status === 'preparing' || tool.status === 'running');
  return (
    <li className="ask-answer" data-phase={turn.phase}>
      <div className="ask-message" data-author="assistant">
        {text !== '' && <AnswerMarkdown text={text} />}
        {!isTerminal(turn.phase) && activity !== '' && <p className="ask-activity">{activity}</p>}
        {running.length > 0 && (
          <ul className="ask-tools">
            {running.map((tool) => (
              <li key={tool.id} className="ask-tool">
                {LL.ask.tool({ name: tool.name })}
              </li>
            ))}
          </ul>
        )}
        {turn.confirmation !== null && (
          <ConfirmationCard confirmation={turn.confirmation} onSearch={onSearch} onLocation={onLocation} />
        )}
        <p className={turn.phase === 'failed' ? 'ask-turn-phase ask-turn-error' : 'ask-turn-phase'} role="status">
          {!isTerminal(turn.phase) && <span className="ask-spinner" aria-hidden="true" />}
          {turn.phase === 'failed' ? LL.ask.requestFailed() : LL.ask.phase[turn.phase]()}
        </p>
      </div>
    </li>
  );
}
