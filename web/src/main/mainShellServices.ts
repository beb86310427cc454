// What the main window reaches outside the page: the real services unless a test gives its own.
import { type AuthSessionHook, useAuthSession } from '../frame/auth';
import { mainWindowAnalytics } from '../frame/analytics';
import { pageHeartbeatDrainer } from '../heartbeat/pageHeartbeat';
import { type AdoptionCatalog, fetchAdoptionCatalog, refreshAccountCatalog } from '../onboarding';
import {
  type PetGenerationSweep,
  type SweepDeps,
  startPetGenerationSweep,
} from '../pet-assets/generation';
import { type PetRequestSender, sendPetRequest } from '../pet-assets/reference';
import SettingsSheet from '../settings/SettingsSheet';
import WellnessSheet from '../settings/WellnessSheet';
import { type AccountPet, fetchAccountPets } from './accountPets';
import type { AnalyticsSeam } from './analytics';
import type { HeartbeatDrain } from './heartbeatQueue';
import type { PetsFlow } from './petsFlow';
import { createPetsFlow, type PetsFlowHooks } from './pets/createPetsFlow';
import type { ShellSheets } from './sheets';

export interface MainShellServices {
  useSession(steps: Parameters<typeof useAuthSession>[0]): AuthSessionHook;
  loadAccountPets(uid: string): Promise<AccountPet[]>;
  loadCatalog(uid: string | null, locale: string): Promise<AdoptionCatalog>;
  analytics: AnalyticsSeam;
  petsFlow(hooks: PetsFlowHooks): PetsFlow;
  // The back end's pet routes, for the account cache and the generation sweep.
  sendPetRequest: PetRequestSender;
  startGenerationSweep(deps: SweepDeps): PetGenerationSweep;
  sheets: ShellSheets;
  // The usage heartbeat's drain; none when not given.
  heartbeatDrain?: HeartbeatDrain;
}

export const REAL_SERVICES: MainShellServices = {
  useSession: useAuthSession,
  loadAccountPets: fetchAccountPets,
  loadCatalog: (uid, locale) =>
    uid === null
      ? fetchAdoptionCatalog(null, locale)
      : refreshAccountCatalog(uid, locale, {
          current: () => ({ uid, locale }),
          publish: () => undefined,
        }),
  analytics: mainWindowAnalytics,
  petsFlow: (hooks) => createPetsFlow(hooks),
  sendPetRequest,
  startGenerationSweep: startPetGenerationSweep,
  sheets: { settings: SettingsSheet, wellness: WellnessSheet },
  heartbeatDrain: (forced) => pageHeartbeatDrainer.drain(forced),
};
