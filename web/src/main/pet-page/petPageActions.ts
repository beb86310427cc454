// Saving the profile and deleting the pet, for a pet of the account and for one of this
// computer only.
import type { PetPageModel } from './petPageModel';
import type { PetPageServices } from './petPageServices';
import { overrideWithDraft, type ProfileDraft, profileWithDraft } from './profileDraft';

export async function saveProfile(
  model: PetPageModel,
  draft: ProfileDraft,
  services: PetPageServices,
) {
  if (model.serverId === null) {
    services.apply(await services.commands.savePetProfile(profileWithDraft(model.pet, draft)));
    return;
  }
  const name = draft.name.trim();
  // The account's record holds the name; the override holds the care fields.
  if (name !== model.pet.name) {
    await services.renameAccountPet(model.serverId, name);
  }
  services.apply(
    await services.commands.saveUserPetOverride(
      model.serverId,
      overrideWithDraft(model.override, draft),
    ),
  );
}

// An account pet goes from the back end first: deleted only here, the next read of the
// account's pets would bring it back.
export async function deletePetOf(model: PetPageModel, services: PetPageServices) {
  if (model.serverId === null) {
    services.apply(await services.commands.deletePet(model.pet.id));
    return;
  }
  services.generation.cancel(model.serverId);
  await services.deleteAccountPet(model.serverId);
  services.apply(await services.commands.deleteUserPetLocal(model.serverId));
}
