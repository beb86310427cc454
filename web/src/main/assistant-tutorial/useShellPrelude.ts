// The assistant tutorial's prelude as the main window runs it: for the signed-in account's
// active pet, while the Ask gate lets Ask open, with the shell's own account and pet switches.
import { useMemo } from 'react';

import type { PetProfile } from '../petProfile';
import type { SettingsView } from '../settingsView';
import type { ShellLatestRef } from '../shellLatest';
import { preludePetOf, preludePetsOf, tutorialStartContext } from './preludeFacts';
import type { PreludeController, PreludeView } from './preludeController';
import { preludeServices } from './preludeServices';
import { runIsActive } from './runWatch';
import { useAssistantTutorialPrelude } from './useAssistantTutorialPrelude';

export interface ShellPreludeDeps {
  enabled: boolean;
  uid: string | null;
  pet: PetProfile | null;
  // The account's pets, among which the prelude may pick a ready one.
  view: Pick<SettingsView, 'pets'>;
  askAvailable: boolean;
  latest: ShellLatestRef;
  // Both are taken once, for the window's life: they may reach only refs and state setters.
  switchActivePet(petId: string): Promise<void>;
  onRunCompleted(): void;
}

export function useShellPrelude(deps: ShellPreludeDeps): [PreludeView, PreludeController | null] {
  const { pet, latest, view } = deps;
  const pets = useMemo(() => preludePetsOf(view), [view]);
  return useAssistantTutorialPrelude(
    {
      enabled: deps.enabled,
      accountId: deps.uid,
      activePet: preludePetOf(pet),
      pets,
      assistantAvailable: deps.uid !== null && deps.askAvailable,
    },
    (controller) =>
      preludeServices({
        currentUid: () => latest.current.uid,
        startContext: () =>
          tutorialStartContext(latest.current, runIsActive(controller()?.current().run ?? null)),
        merge: () => undefined,
        switchActivePet: deps.switchActivePet,
        onRunCompleted: deps.onRunCompleted,
      }),
  );
}
