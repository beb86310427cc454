import { useEffect, useState, useSyncExternalStore } from 'react';

import { ReminderCardView } from './ReminderCardView';
import { ReminderCard } from './reminderCard';

// The "reminder" window: only the card of the due reminders, or nothing.
export default function ReminderView() {
  const [card] = useState(() => new ReminderCard());
  const view = useSyncExternalStore(card.subscribe, card.snapshot);

  useEffect(() => {
    void card.start();
    return () => card.stop();
  }, [card]);

  return (
    <div className="view" data-view="reminder">
      <ReminderCardView card={card} view={view} />
    </div>
  );
}
