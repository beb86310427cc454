// One exchange: the user's message and the assistant's answer as it streams, with its phase.
import { useLocale } from '../../frame/i18n';
import type { ChatTurn } from '../conversation/conversationState';
import AnswerMarkdown from '../markdown/AnswerMarkdown';

export default function ChatTurnView({ entry }: { entry: ChatTurn }) {
  const { LL } = useLocale();
  const { turn } = entry;
  const shown = turn.text !== '' ? turn.text : turn.preview;
  const phaseText = LL.ask.phase[turn.phase]();
  return (
    <li className="ask-turn" data-phase={turn.phase}>
      <p className="ask-message-user">{entry.message}</p>
      <div className="ask-message-assistant">
        {shown !== '' && <AnswerMarkdown text={shown} />}
        {turn.phase !== 'committed' && (
          <p className={turn.phase === 'failed' ? 'ask-turn-phase ask-turn-error' : 'ask-turn-phase'} role="status">
            {turn.phase === 'failed' ? LL.ask.requestFailed() : phaseText}
          </p>
        )}
      </div>
    </li>
  );
}
