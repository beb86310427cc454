// The pet page's link with the native side: it follows the active pet, clears the hint input
// regions (this page shows no hints) and says when the page can take input.
import {
  checkedHandler,
  checkPayload,
  errorText,
  invoke,
  type ListenerScope,
} from '../../frame/bridge';
import {
  activePetIdOfChange,
  activePetIdOfSettings,
  activePetSpecies,
  petSettingsSchema,
  settingsChangedSchema,
} from './activePetId';
import { idleVideoOf, type PetMedia } from './petMedia';

export const SETTINGS_CHANGED_EVENT = 'settings://changed';

export interface ActivePet {
  // Empty when there is no pet.
  readonly petId: string;
  readonly species: 'cat' | 'dog';
  // The published idle video the stage plays, when the pet has one.
  readonly idleVideo: PetMedia | null;
}

// `changed` is false for the first read of the settings, true for every change after it.
export type ActivePetHandler = (pet: ActivePet, changed: boolean) => void;

function report(command: string, args: Record<string, unknown>): Promise<void> {
  return invoke(command, args).then(
    () => undefined,
    (error: unknown) => console.warn(`[pet] ${command} failed: ${errorText(error)}`),
  );
}

// Listens first, then reads: a change that arrives during the read is newer than its answer.
// Nothing is sent once the scope ended, so a view mounted twice reports once.
export async function startPetPage(
  scope: ListenerScope,
  onActivePet: ActivePetHandler,
): Promise<void> {
  let changes = 0;
  await scope.listen(
    SETTINGS_CHANGED_EVENT,
    checkedHandler(
      settingsChangedSchema,
      (change) => {
        changes += 1;
        const petId = activePetIdOfChange(change);
        onActivePet(
          {
            petId,
            species: activePetSpecies(petId, change.settings, change.userPetCache?.userPets),
            idleVideo: idleVideoOf(petId, change.settings, change.userPetCache?.userPetOverrides),
          },
          true,
        );
      },
      '[pet] ignored an unreadable settings change',
    ),
  );
  if (scope.ended) {
    return;
  }
  await report('set_pet_hint_input_regions', { regions: [] });
  if (scope.ended) {
    return;
  }
  await report('set_pet_input_ready', { ready: true });

  const before = changes;
  let settings: unknown;
  try {
    settings = await invoke('get_settings');
  } catch (error) {
    console.warn(`[pet] settings unavailable: ${errorText(error)}`);
    return;
  }
  if (scope.ended || changes !== before) {
    return;
  }
  const checked = checkPayload(petSettingsSchema, settings, '[pet] unreadable settings');
  if (checked !== undefined) {
    const petId = activePetIdOfSettings(checked);
    // The account's pet cache comes with the changes only.
    onActivePet(
      { petId, species: activePetSpecies(petId, checked), idleVideo: idleVideoOf(petId, checked) },
      false,
    );
  }
}
