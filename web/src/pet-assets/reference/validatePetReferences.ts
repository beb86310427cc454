import { type PetRequestSender, sendPetRequest } from './petRequest';
import { type ReferencePhoto, type ValidationAnswer, validationAnswer, validationRequest } from './schemas';

// POST /api/pets/{id}/validate-references with the uploaded photos, in the order of the pet's
// source photos.
export function validatePetReferences(
  petId: string,
  photos: readonly ReferencePhoto[],
  uid: string,
  options: { signal?: AbortSignal; send?: PetRequestSender } = {},
): Promise<ValidationAnswer> {
  const { signal, send = sendPetRequest } = options;
  return send({
    method: 'POST',
    path: `/api/pets/${encodeURIComponent(petId)}/validate-references`,
    uid,
    body: validationRequest.parse({ photos }),
    signal,
    answer: validationAnswer,
  });
}
