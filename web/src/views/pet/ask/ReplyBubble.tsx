// The small bubble beside the pet for a new assistant reply; opening it asks for Ask. Its
// presses stay on the bubble: no drag, no pet reaction.
import { useLocale } from '../../../frame/i18n';

export interface ReplyBubbleProps {
  onOpen(): void;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export default function ReplyBubble({ onOpen }: ReplyBubbleProps) {
  const { LL } = useLocale();
  return (
    <button
      type="button"
      className="pet-reply-bubble"
      aria-label={LL.pet.openReply()}
      onPointerDown={stop}
      onClick={(event) => {
        stop(event);
        onOpen();
      }}
    >
      {LL.pet.newReply()}
    </button>
  );
}
