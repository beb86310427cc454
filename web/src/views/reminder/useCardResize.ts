// Keeps the card's window as tall as the card: every new height goes to the native side,
// one call at a time and only the latest height waiting.
import { type RefObject, useEffect } from 'react';

import { invoke } from '../../frame/bridge';

export function heightSender(send: (height: number) => Promise<unknown>): (height: number) => void {
  let pending: number | null = null;
  let sending = false;
  const drain = async () => {
    sending = true;
    while (pending !== null) {
      const height = pending;
      pending = null;
      try {
        await send(height);
      } catch (error) {
        console.warn('[reminders] failed to resize delivery window', error);
      }
    }
    sending = false;
  };
  return (height) => {
    if (height <= 0) {
      return;
    }
    pending = height;
    if (!sending) {
      void drain();
    }
  };
}

export function useCardResize(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = ref.current;
    if (element === null || typeof ResizeObserver === 'undefined') {
      return undefined;
    }
    const send = heightSender((height) => invoke('resize_reminder_window', { height }));
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry !== undefined) {
        send(entry.target.getBoundingClientRect().height);
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
}
