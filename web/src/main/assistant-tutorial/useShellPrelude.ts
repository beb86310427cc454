// The assistant tutorial's prelude as the main window runs it: for the signed-in account's
// active pet, while the Ask gate lets Ask open, with the shell's own account and pet switches.
import type { PetProfile } from '../petProfile';
import { activePetProfile } from '../settingsView';
import type { ShellLatestRef } from '../shellLatest';
import type { PreludeController, PreludeView } from './preludeController';
import { preludeServices } from './preludeServices';
import { runIsActive } from './runWatch';
import { useAssistantTutorialPrelude } from './useAssistantTutorialPrelude';

export interface ShellPreludeDeps {
  enabled: boolean;
  uid: string | null;
  pet: PetProfile | null;
  askAvailable: boolean;
  latest: ShellLatestRef;
  // Both are taken once, for the window's life: they may reach only refs and state setters.
  switchActivePet(petId: string): Promise<void>;
  onRunCompleted(): void;
}

function pronounOf(sex: PetProfile['sex']): 'he' | 'she' | 'they' {
  return sex === 'boy' ? 'he' : sex === 'girl' ? 'she' : 'they';
}

export function useShellPrelude(deps: ShellPreludeDeps): [PreludeView, PreludeController | null] {
  const { pet, latest } = deps;
  return useAssistantTutorialPrelude(
    {
      enabled: deps.enabled,
      accountId: deps.uid,
      activePet:
        pet === null || pet.name.trim() === ''
          ? null
          : { id: pet.id, name: pet.name.trim(), pronoun: pronounOf(pet.sex) },
      assistantAvailable: deps.uid !== null && deps.askAvailable,
    },
    (controller) =>
      preludeServices({
        currentUid: () => latest.current.uid,
        startContext: () => {
          const current = latest.current;
          const active = activePetProfile(current.view);
          return {
            accountId: current.uid,
            petId: active?.id ?? null,
            assistantAvailable: current.uid !== null,
            holdsAuthority: true,
            runActive: runIsActive(controller()?.current().run ?? null),
          };
        },
        merge: () => undefined,
        switchActivePet: deps.switchActivePet,
        onRunCompleted: deps.onRunCompleted,
      }),
  );
}
