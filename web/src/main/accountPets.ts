// The signed-in account's pet list as the back end holds it: the shell reads it for the
// account's companion status, to find an adopted pet, and to list the pets on the home.
import { z } from 'zod';

import {
  ApiRequestError,
  accountTokenSource,
  apiFetch,
  authorizedFetch,
  getClientMetaHeaders,
  languageHeaders,
  PET_LIST_REQUEST_TIMEOUT_MS,
} from '../frame/api';

// Only the fields the shell reads are checked; a pet record carries many more that belong to
// the pets flow, so unknown fields are let through here.
const accountPet = z.object({
  serverId: z.string().min(1),
  name: z.string().optional(),
  source: z.string().optional(),
  companionId: z.string().nullish(),
  displayImageUrl: z.string().nullish(),
  species: z.string().nullish(),
  generationStatus: z.string().nullish(),
});

const petListAnswer = z.object({ pets: z.array(accountPet) });

export type AccountPet = z.infer<typeof accountPet>;

export async function fetchAccountPets(uid: string): Promise<AccountPet[]> {
  const headers = {
    Accept: 'application/json',
    ...languageHeaders(),
    ...(await getClientMetaHeaders()),
  };
  const response = await authorizedFetch(accountTokenSource(uid), (token) =>
    apiFetch(
      '/api/pets',
      { method: 'GET', headers: { ...headers, Authorization: `Bearer ${token}` } },
      { timeoutMs: PET_LIST_REQUEST_TIMEOUT_MS },
    ),
  );
  if (!response.ok) {
    throw new ApiRequestError(response.status, `List pets failed: ${response.status}`);
  }
  return petListAnswer.parse(await response.json()).pets;
}

// Companion ids of the account's adopted pets, in their order (trimmed, never empty).
export function adoptedCompanionIds(pets: readonly AccountPet[]): string[] {
  return pets
    .filter((pet) => pet.source === 'adopted')
    .map((pet) => (pet.companionId ?? '').trim())
    .filter((id) => id !== '');
}
