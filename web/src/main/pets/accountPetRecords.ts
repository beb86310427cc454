// The account's pets as the back end keeps them, in full: the records the native account cache
// stores, and the creation of the user's own pet from a move-in registration.
import { z } from 'zod';

import type { PetRequestSender } from '../../pet-assets/reference';

const optionalText = z.string().nullable();

// The fifteen keys the native cache reads; anything else is refused rather than stored.
export const accountPetRecord = z.strictObject({
  serverId: z.string().min(1),
  name: z.string(),
  species: optionalText,
  breed: optionalText,
  ageYears: z.number().int().nullable(),
  sex: optionalText,
  updatedAt: z.string(),
  generationStatus: optionalText,
  source: z.string(),
  companionId: optionalText,
  residentId: optionalText,
  moveInDate: optionalText,
  displayImageUrl: optionalText,
  homeDenImageUrl: optionalText,
  referenceImageUrls: z.array(z.string()),
});

export type AccountPetRecord = z.infer<typeof accountPetRecord>;

const petListAnswer = z.strictObject({ pets: z.array(accountPetRecord) });
const createdAnswer = z.strictObject({ pet: accountPetRecord });

export interface NewAccountPet {
  name: string;
  ageYears: number | null;
  sex: 'boy' | 'girl';
  species: 'cat' | 'dog';
  residentId: string;
  moveInDate: string;
}

export async function listAccountPetRecords(send: PetRequestSender, uid: string): Promise<AccountPetRecord[]> {
  const answer = await send({ method: 'GET', path: '/api/pets', uid, answer: petListAnswer });
  return answer.pets;
}

// Sending the same registration again answers the pet it already made.
export async function createAccountPet(
  send: PetRequestSender,
  uid: string,
  pet: NewAccountPet,
): Promise<AccountPetRecord> {
  const { ageYears, ...rest } = pet;
  const body = ageYears === null ? rest : { ...rest, ageYears };
  const answer = await send({ method: 'POST', path: '/api/pets', uid, body, answer: createdAnswer });
  return answer.pet;
}
