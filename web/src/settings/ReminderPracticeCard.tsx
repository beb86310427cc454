// The reminder tutorial's way in: the user asks for a practice reminder, which the pet brings.
import { useLocale } from '../frame/i18n';
import type { ReminderPracticeView } from '../reminders/useReminderPractice';

export default function ReminderPracticeCard({ practice }: { practice: ReminderPracticeView }) {
  const { LL } = useLocale();
  const texts = LL.app.reminderPractice;
  const note =
    practice.status === 'running' ? texts.running() : practice.status === 'done' ? texts.done() : null;
  return (
    <section className="settings-card settings-practice" aria-labelledby="settings-practice-title">
      <div className="settings-row">
        <div className="settings-row__text">
          <h3 id="settings-practice-title" className="settings-card__title">
            {texts.title()}
            {practice.handoffWaiting && <span className="settings-practice__badge">{texts.waiting()}</span>}
          </h3>
          <p className="settings-card__body">{texts.body()}</p>
        </div>
        <button
          type="button"
          className="shell-button"
          disabled={practice.status === 'starting'}
          aria-busy={practice.status === 'starting'}
          onClick={practice.start}
        >
          {texts.start()}
        </button>
      </div>
      {note !== null && (
        <p className="settings-card__body" role="status">
          {note}
        </p>
      )}
      {practice.error !== null && (
        <p className="shell-dialog__error" role="alert">
          {practice.error}
        </p>
      )}
    </section>
  );
}
