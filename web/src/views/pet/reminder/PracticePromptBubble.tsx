// The practice reminder's prompt above the pet: its text and Send, which schedules it.
import './practicePromptBubble.css';

import { useLocale } from '../../../frame/i18n';
import type { PracticePrompt } from './usePracticePrompt';

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export default function PracticePromptBubble({ prompt }: { prompt: PracticePrompt }) {
  const { LL } = useLocale();
  if (prompt.tutorialId === null) {
    return null;
  }
  const text = LL.product.tutorial.reminderInput();
  return (
    <div
      className="practice-prompt"
      role="group"
      aria-label={LL.pet.reminderPractice.label({ text })}
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
    >
      <span className="practice-prompt__text">{text}</span>
      <button
        type="button"
        className="practice-prompt__send"
        disabled={prompt.submitting}
        onClick={(event) => {
          event.stopPropagation();
          prompt.submit();
        }}
      >
        {LL.pet.reminderPractice.send()}
      </button>
    </div>
  );
}
