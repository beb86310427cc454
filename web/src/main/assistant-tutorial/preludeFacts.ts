// What the shell hands the tutorial prelude and its start: the pets as the prelude names them,
// and the context a start is checked against.
import type { PetProfile } from '../petProfile';
import { activePetProfile, type SettingsView } from '../settingsView';
import type { PreludePet } from './preludeView';
import type { StartContext } from './startTutorial';

// A pet without a name cannot be talked about in the tutorial.
export function preludePetOf(profile: PetProfile | null): PreludePet | null {
  if (profile === null || profile.name.trim() === '') {
    return null;
  }
  return {
    id: profile.id,
    name: profile.name.trim(),
    pronoun: profile.sex === 'boy' ? 'he' : profile.sex === 'girl' ? 'she' : 'they',
  };
}

export function preludePetsOf(view: Pick<SettingsView, 'pets'>): PreludePet[] {
  return view.pets.flatMap((profile) => preludePetOf(profile) ?? []);
}

export interface ShellTutorialFacts {
  readonly uid: string | null;
  readonly view: Pick<SettingsView, 'activePetId' | 'pets'>;
  // Whether the Ask gate lets Ask open now.
  readonly askAvailable: boolean;
}

// The assistant counts as available for a start only while the Ask gate lets Ask open, as it
// does for the prelude itself.
export function tutorialStartContext(facts: ShellTutorialFacts, runActive: boolean): StartContext {
  return {
    accountId: facts.uid,
    petId: activePetProfile(facts.view)?.id ?? null,
    assistantAvailable: facts.uid !== null && facts.askAvailable,
    holdsAuthority: true,
    runActive,
  };
}
