// The message field: Enter sends, Shift+Enter starts a new line, and nothing is sent while an
// input method is still composing. Stop replaces Send while a turn runs.
import { forwardRef, type KeyboardEvent, useEffect, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { submissionProblem } from '../conversation/submission';

export interface ComposerProps {
  busy: boolean;
  // Sending is off (region, daily limit, usage).
  blocked: boolean;
  // Text the conversation gave back after a refused submission.
  returnedText: string | null;
  onSend(message: string, method: 'enter' | 'submit_button'): boolean;
  onStop(): void;
}

const Composer = forwardRef<HTMLTextAreaElement, ComposerProps>(function Composer(
  { busy, blocked, returnedText, onSend, onStop },
  ref,
) {
  const { LL } = useLocale();
  const [text, setText] = useState('');
  const problem = submissionProblem(text);
  useEffect(() => {
    if (returnedText !== null) {
      setText((current) => (current === '' ? returnedText : current));
    }
  }, [returnedText]);
  const send = (method: 'enter' | 'submit_button') => {
    if (onSend(text, method)) {
      setText('');
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      if (!busy) {
        send('enter');
      }
    }
  };
  return (
    <div className="ask-composer">
      <textarea
        ref={ref}
        className="ask-composer-input"
        rows={1}
        value={text}
        placeholder={LL.ask.placeholder()}
        aria-label={LL.ask.message()}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {busy ? (
        <button type="button" className="ask-composer-button" data-action="stop" onClick={onStop}>
          {LL.ask.stop()}
        </button>
      ) : (
        <button
          type="button"
          className="ask-composer-button"
          data-action="send"
          disabled={problem !== null || blocked}
          onClick={() => send('submit_button')}
        >
          {LL.ask.send()}
        </button>
      )}
      {problem === 'too-long' && <p className="ask-composer-problem">{LL.ask.tooLong()}</p>}
    </div>
  );
});

export default Composer;
