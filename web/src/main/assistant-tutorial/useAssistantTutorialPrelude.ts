// Keeps one prelude controller for the main window's life and feeds it what the shell knows.
import { useEffect, useMemo, useRef, useState } from 'react';

import {
  EMPTY_VIEW,
  PreludeController,
  type PreludeDeps,
  type PreludeFacts,
  type PreludeView,
} from './preludeController';

export function useAssistantTutorialPrelude(
  facts: PreludeFacts,
  makeDeps: (controller: () => PreludeController | null) => PreludeDeps,
): [PreludeView, PreludeController | null] {
  const [controller, setController] = useState<PreludeController | null>(null);
  const [view, setView] = useState<PreludeView | null>(null);
  const made = useRef(makeDeps);

  useEffect(() => {
    let current: PreludeController | null = null;
    current = new PreludeController(made.current(() => current), setView);
    current.begin();
    setController(current);
    const attention = () => current?.windowAttention();
    const onVisibility = () => {
      if (document.visibilityState === 'visible') {
        attention();
      }
    };
    window.addEventListener('focus', attention);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('focus', attention);
      document.removeEventListener('visibilitychange', onVisibility);
      current?.dispose();
      current = null;
      setController(null);
    };
  }, []);

  const { enabled, accountId, activePet, pets, assistantAvailable } = facts;
  // The list changes identity with every settings view; its content is what counts.
  const petsKey = JSON.stringify(pets);
  const stablePets = useMemo(() => pets, [petsKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const petId = activePet?.id ?? null;
  const petName = activePet?.name ?? null;
  const pronoun = activePet?.pronoun ?? null;
  useEffect(() => {
    controller?.update({
      enabled,
      accountId,
      activePet:
        petId === null || petName === null || pronoun === null
          ? null
          : { id: petId, name: petName, pronoun },
      pets: stablePets,
      assistantAvailable,
    });
  }, [controller, enabled, accountId, petId, petName, pronoun, stablePets, assistantAvailable]);

  return [view ?? controller?.current() ?? EMPTY_VIEW, controller];
}
