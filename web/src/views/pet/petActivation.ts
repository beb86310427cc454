import type { KeyboardEvent } from 'react';

// The pet's key handling as a button: Enter or Space asks once per press, not while held.
export function activationKeyHandler(onActivate: () => void) {
  return (event: KeyboardEvent<Element>) => {
    if (event.key !== 'Enter' && event.key !== ' ') {
      return;
    }
    event.preventDefault();
    if (!event.repeat) {
      onActivate();
    }
  };
}
