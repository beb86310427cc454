import { useCallback } from 'react';

import { PetVideo } from '../../frame/media/PetVideo';
import type { PetState } from './petDisplay';
import type { ReminderCard } from './reminderCard';

interface Props {
  readonly card: ReminderCard;
  readonly pet: PetState;
}

// The pet above the card. Its artwork plays even while hidden (out of the layout), so the
// native side learns when it is ready to be shown.
export function ReminderPet({ card, pet }: Props) {
  const onDrawn = useCallback(
    (stage: 'decoded' | 'presented') => {
      if (stage === 'presented') {
        card.petPresented();
      }
    },
    [card],
  );
  const onFailed = useCallback(() => card.petFailed(), [card]);
  if (pet.source === null) {
    return null;
  }
  return (
    <div className="reminder-pet" data-phase={pet.phase}>
      <PetVideo
        key={pet.source}
        src={pet.source}
        className="reminder-pet-video"
        onDrawn={onDrawn}
        onFailed={onFailed}
      />
    </div>
  );
}
