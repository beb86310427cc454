// The pet window's copy of the update offer: it comes from the main window, which is asked at
// once and every 30 seconds, so a pet window that started first still hears of it.
import { useEffect, useState } from 'react';

import { emitTo, listen } from '../../frame/bridge';
import {
  PET_REQUEST_INTERVAL_MS,
  readPromptPayload,
  UPDATE_REQUEST_EVENT,
  UPDATE_STATE_EVENT,
  type UpdatePrompt,
} from '../../updates';

function askMain(): void {
  emitTo('main', UPDATE_REQUEST_EVENT).catch((error: unknown) => {
    console.error('[updates] could not ask the main window for the update state', error);
  });
}

export function usePetUpdatePrompt(): UpdatePrompt | null {
  const [prompt, setPrompt] = useState<UpdatePrompt | null>(null);

  useEffect(() => {
    let ended = false;
    let release: (() => void) | null = null;
    listen(UPDATE_STATE_EVENT, (record) => {
      const next = readPromptPayload(record.payload);
      if (next === undefined) {
        return;
      }
      // The same offer keeps its object, so nothing downstream starts over.
      setPrompt((current) =>
        current !== null && next !== null && current.version === next.version && current.kind === next.kind
          ? current
          : next,
      );
    }).then(
      (unlisten) => {
        if (ended) {
          void unlisten();
          return;
        }
        release = () => void unlisten();
        askMain();
      },
      (error: unknown) => console.error('[updates] could not listen to the update state', error),
    );
    const timer = setInterval(askMain, PET_REQUEST_INTERVAL_MS);
    return () => {
      ended = true;
      clearInterval(timer);
      release?.();
    };
  }, []);

  return prompt;
}
