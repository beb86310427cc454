// The ordinary screensaver: presented once per generation, a countdown clock revealed after
// 10 s, hidden when it runs out or the user closes it.
import { useEffect, useRef, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { formatMinutesSeconds } from '../../wellness/overlay/countdown';
import {
  CLOCK_REVEAL_DELAY_MS,
  clockEndMs,
  OrdinaryScreensaver,
} from '../../wellness/overlay/ordinaryScreensaver';
import { presentationClient } from '../../wellness/presentationClient';
import type { ScreensaverState } from '../../wellness/screensaverState';
import { useEscape } from './useEscape';
import { useNow } from './useNow';

function painted(ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve(true);
      }),
    );
  });
}

export default function ScreensaverClock({ state }: { state: ScreensaverState }) {
  const { LL } = useLocale();
  const { generation, isShowing } = state;
  const presentation = useRef<OrdinaryScreensaver | null>(null);
  const [revealed, setRevealed] = useState(false);
  const [endMs] = useState(() => clockEndMs(state.endsAtMs, Date.now()));

  useEffect(() => {
    if (!isShowing) {
      return undefined;
    }
    const current = new OrdinaryScreensaver({ generation, client: presentationClient(), painted });
    presentation.current = current;
    if (!state.screensaverPresented) {
      void current.present();
    }
    const reveal = setTimeout(() => setRevealed(true), CLOCK_REVEAL_DELAY_MS);
    return () => {
      clearTimeout(reveal);
      presentation.current = null;
    };
    // Presented once per generation: later events of it change nothing here.
  }, [generation, isShowing]);

  const now = useNow(250, isShowing);
  const seconds = Math.max(0, Math.ceil((endMs - now) / 1000));
  useEffect(() => {
    if (isShowing && seconds === 0) {
      void presentation.current?.hide();
    }
  }, [isShowing, seconds]);

  const close = () => void presentation.current?.hide();
  useEscape(close);

  return (
    <div className="screensaver-clock" data-revealed={revealed}>
      {revealed && (
        <p className="screensaver-clock__time" aria-label={LL.screensaver.clockLabel()}>
          {formatMinutesSeconds(seconds)}
        </p>
      )}
      <button type="button" className="overlay-close" onClick={close}>
        {LL.screensaver.close()}
      </button>
    </div>
  );
}
