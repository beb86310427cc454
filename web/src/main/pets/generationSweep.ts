// The main window's background generation sweep for one signed-in account, fed from what the
// shell holds: the merged pet list, the account's cache (server records and local overrides),
// and the resource configurations of the species.
import { type ResourceHub, resourceHub } from '../../frame/resources';
import {
  createGenerationApi,
  type PetGenerationSweep,
  startPetGenerationSweep,
  type SweepDeps,
  type SweepPet,
} from '../../pet-assets/generation';
import { reconcilePetAssetPaths } from '../../pet-assets/reconcile';
import type { PetRequestSender } from '../../pet-assets/reference';
import { type ActiveResourceConfig, SPECIES, type Species } from '../../pet-assets/resource-config';
import type { PetMutationResult, UserPetCache } from '../petMutation';
import type { SettingsView } from '../settingsView';

type Fields = Record<string, unknown>;

function fieldsOf(value: unknown): Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : {};
}

function isSpecies(value: string): value is Species {
  return (SPECIES as readonly string[]).includes(value);
}

// The shell's pets as the sweep reads them. The server's generation status comes from the
// account's cached record and the reference selection from the pet's local override; a pet
// the cache does not hold (a local pet) has neither.
export function sweepPetsOf(view: SettingsView, cache: UserPetCache | null): SweepPet[] {
  const records = new Map<string, Fields>();
  for (const entry of cache?.userPets ?? []) {
    const record = fieldsOf(entry);
    if (typeof record.serverId === 'string') {
      records.set(record.serverId.trim(), record);
    }
  }
  return view.pets.map((pet) => {
    const serverId = pet.serverId ?? null;
    const record = serverId === null ? undefined : records.get(serverId);
    const override = serverId === null ? {} : fieldsOf(cache?.userPetOverrides[serverId]);
    const status = record?.generationStatus;
    return {
      id: pet.id,
      serverId,
      species: pet.species ?? null,
      source: pet.source,
      isAdopted: pet.source === 'adopted',
      generatedImagePaths: pet.generatedImagePaths,
      generatedVideoPaths: pet.generatedVideoPaths,
      petVideoPath: pet.petVideoPath ?? null,
      hasReferenceSelection:
        override.referenceSelection !== undefined && override.referenceSelection !== null,
      serverGenerationStatus: typeof status === 'string' ? status : null,
    };
  });
}

export interface AccountSweepOptions {
  // The account the sweep works for; it is stopped when the account changes.
  uid: string;
  view(): SettingsView;
  cache(): UserPetCache | null;
  configFor(species: Species): ActiveResourceConfig | null;
  recheckConfig(species: Species): void;
  apply(result: PetMutationResult): void;
  send: PetRequestSender;
  hub?: ResourceHub;
  reconcile?: typeof reconcilePetAssetPaths;
  start?: (deps: SweepDeps) => PetGenerationSweep;
}

export function startAccountGenerationSweep(options: AccountSweepOptions): PetGenerationSweep {
  const { uid } = options;
  const hub = options.hub ?? resourceHub;
  const reconcile = options.reconcile ?? reconcilePetAssetPaths;
  const start = options.start ?? startPetGenerationSweep;
  const pets = () => sweepPetsOf(options.view(), options.cache());
  return start({
    api: createGenerationApi({ currentUid: () => uid, hub, send: options.send }),
    pets,
    // The shell has no pet set-up screen or pet selection of its own yet; the active pet is the
    // only one it shows in front.
    foreground: () => ({ setUp: null, selected: null, active: options.view().activePetId || null }),
    configFor: (species) => (isSpecies(species) ? options.configFor(species) : null),
    accountUid: () => uid,
    isOnline: () => hub.isAvailable(),
    async reconcileObservedPetAssets(petId, signal) {
      const pet = pets().find((candidate) => candidate.id === petId);
      if (pet === undefined) {
        return;
      }
      const result = await reconcile(pet.id, pet.generatedImagePaths, pet.generatedVideoPaths, {
        accountUid: uid,
        signal,
      });
      if (result !== null && !signal.aborted) {
        options.apply(result);
      }
    },
    apply: options.apply,
    subscribeNotices: (listener) =>
      hub.subscribeAccount(uid, (kind, id) => {
        if (kind === 'generations') {
          listener(id);
        }
      }),
    recheckConfig: (species) => {
      if (isSpecies(species)) {
        options.recheckConfig(species);
      }
    },
  });
}
