import './ReminderCard.css';

import { useEffect, useRef } from 'react';

import { useLocale } from '../../frame/i18n';
import { ReminderLines } from './ReminderLines';
import { ReminderPet } from './ReminderPet';
import type { CardView, ReminderCard } from './reminderCard';
import { scheduleLine } from './scheduleLine';
import { useCardResize } from './useCardResize';

interface Props {
  readonly card: ReminderCard;
  readonly view: CardView;
}

export function ReminderCardView({ card, view }: Props) {
  const { LL } = useLocale();
  const root = useRef<HTMLDivElement>(null);
  useCardResize(root);
  const p = view.presentation;
  const tutorial = p?.tutorial ?? false;

  useEffect(() => {
    if (!tutorial) {
      return undefined;
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.repeat) {
        void card.escape();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [card, tutorial]);

  if (p === null) {
    return <div ref={root} className="reminder-root" />;
  }
  const first = p.reminders[0];
  const line =
    first === undefined
      ? ''
      : scheduleLine(first.triggerAt, new Date(), {
          today: (args) => LL.reminderCard.today(args),
          otherDay: (args) => LL.reminderCard.otherDay(args),
        });
  const lines = tutorial
    ? [LL.reminderCard.tutorialContent()]
    : p.reminders.map((reminder) => reminder.content);

  return (
    <div
      ref={root}
      className="reminder-root"
      data-motion={view.motion}
      onAnimationEnd={(event) => card.animationEnded(event.animationName)}
    >
      <ReminderPet card={card} pet={view.pet} />
      <section className="reminder-card">
        <div className="reminder-content">
          <p className="reminder-schedule">{line}</p>
          <ReminderLines label={LL.reminderCard.items()} lines={lines} />
        </div>
        <div className="reminder-buttons">
          <button type="button" className="reminder-okay" onClick={() => void card.act('ok')}>
            {LL.reminderCard.okay()}
          </button>
          {tutorial ? null : (
            <button
              type="button"
              className="reminder-snooze"
              onClick={() => void card.act('snooze')}
            >
              {LL.reminderCard.snooze()}
            </button>
          )}
        </div>
      </section>
    </div>
  );
}
