// What the pet's page reaches outside itself: the native pet commands, the back end's record of
// an account pet, the photo upload and reference step, and the window's generation controller.
import { z } from 'zod';

import type {
  PetRequestSender,
  ReferenceStepOutcome,
  ReferenceStepPet,
  UploadPetPhoto,
} from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import type { GenerationController } from './generationController';
import type { PetCommands } from './petCommands';

export interface PetPageServices {
  commands: PetCommands;
  apply(result: PetMutationResult): void;
  uploadPetPhoto: UploadPetPhoto;
  validateReferences(pet: ReferenceStepPet): Promise<ReferenceStepOutcome>;
  generation: GenerationController;
  // The account's record of the pet on the back end, then the native cache written from it.
  renameAccountPet(serverId: string, name: string): Promise<void>;
  deleteAccountPet(serverId: string): Promise<void>;
  makeActive(serverId: string): Promise<void>;
}

const renamed = z.object({ pet: z.object({ serverId: z.string() }) });
const deleted = z.object({ deleted: z.literal(true) });

export function renameOnBackEnd(
  send: PetRequestSender,
  uid: string,
  serverId: string,
  name: string,
) {
  return send({
    method: 'PATCH',
    path: `/api/pets/${encodeURIComponent(serverId)}`,
    uid,
    body: { name },
    answer: renamed,
  });
}

export function deleteOnBackEnd(send: PetRequestSender, uid: string, serverId: string) {
  return send({
    method: 'DELETE',
    path: `/api/pets/${encodeURIComponent(serverId)}`,
    uid,
    answer: deleted,
  });
}
