// What the shell hands to the pets flow: the move-in of a new account pet and the creation of
// a pet from an onboarding registration.
import type { CreationInput, OnboardingEntry } from '../onboarding';
import type { MoveIns } from './pets/moveIn';

export interface PetsFlow {
  // Moves an account pet in and makes it the active pet once it has arrived.
  startMoveIn(petId: string): void;
  // Creates the account's pet from a registration, stores its profile and photos, starts its
  // generation and moves it in; settles once the pet is set up, or fails with a text the form
  // shows.
  createFromRegistration(input: CreationInput, entry: OnboardingEntry): Promise<void>;
  // The running move-in as the overlay and the cache activity reach it.
  moveIns: Pick<MoveIns, 'cacheFailed' | 'cacheProgress' | 'retry' | 'dismiss'>;
}
