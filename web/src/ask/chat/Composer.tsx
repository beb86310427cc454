// The message field: Enter sends, Shift+Enter starts a new line, and nothing is sent while an
// input method is still composing. Stop replaces Send while a turn runs.
import { forwardRef, type KeyboardEvent, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { submissionProblem } from '../conversation/submission';

export interface ComposerProps {
  busy: boolean;
  onSend(message: string): boolean;
  onStop(): void;
}

const Composer = forwardRef<HTMLTextAreaElement, ComposerProps>(function Composer({ busy, onSend, onStop }, ref) {
  const { LL } = useLocale();
  const [text, setText] = useState('');
  const problem = submissionProblem(text);
  const send = () => {
    if (onSend(text)) {
      setText('');
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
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
        <button type="button" className="ask-composer-button" onClick={onStop}>
          {LL.ask.stop()}
        </button>
      ) : (
        <button type="button" className="ask-composer-button" disabled={problem !== null} onClick={send}>
          {LL.ask.send()}
        </button>
      )}
      {problem === 'too-long' && <p className="ask-composer-problem">{LL.ask.tooLong()}</p>}
    </div>
  );
});

export default Composer;
