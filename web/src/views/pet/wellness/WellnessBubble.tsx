// The pet's invitation to a wellness break: one picture and one line per activity. A click (or
// Enter) joins; the scheduler decides when it shows and when it leaves.
import './wellnessBubble.css';

import { packagedMediaUrl } from '../../../frame/bridge';
import { useLocale } from '../../../frame/i18n';
import type { BubbleView } from '../../../wellness/scheduler/invitationScheduler';

const ART: Record<string, { image: string; text: 'stretch' | 'drink' | 'coBreathe' }> = {
  stretch: { image: 'bubble-stretch.svg', text: 'stretch' },
  'drink-water': { image: 'bubble-drink.svg', text: 'drink' },
  'co-breathe': { image: 'bubble-breathe.svg', text: 'coBreathe' },
};

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export interface WellnessBubbleProps {
  readonly bubble: BubbleView;
  readonly onJoin: () => void;
}

export default function WellnessBubble({ bubble, onJoin }: WellnessBubbleProps) {
  const { LL } = useLocale();
  const art = bubble.eventId === null ? undefined : ART[bubble.eventId];
  if (bubble.phase === 'hidden' || art === undefined) {
    return null;
  }
  const invite = LL.pet.wellnessBubble[art.text]();
  return (
    <button
      type="button"
      className="wellness-bubble"
      data-phase={bubble.phase}
      data-event={bubble.eventId}
      aria-label={LL.pet.wellnessBubble.join({ invite })}
      disabled={bubble.phase !== 'visible'}
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
      onClick={(event) => {
        event.stopPropagation();
        onJoin();
      }}
    >
      <img className="wellness-bubble__art" src={packagedMediaUrl(`assets/wellness/${art.image}`)} alt="" />
      <span className="wellness-bubble__text">{invite}</span>
    </button>
  );
}
