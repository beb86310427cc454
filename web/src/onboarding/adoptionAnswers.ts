// Adoption answers received in this page, so a retry after a received answer reuses it
// instead of adopting twice.
import type { Adoption, AdoptionRecord } from './requests';

export type Adopt = (record: AdoptionRecord) => Promise<Adoption>;

export function createAdoptionOnce(
  adopt: Adopt,
): (uid: string, record: AdoptionRecord) => Promise<Adoption> {
  const received = new Map<string, Adoption>();
  return async (uid, record) => {
    const key = JSON.stringify([uid, record.companionId, record.residentId]);
    const kept = received.get(key);
    if (kept !== undefined) {
      return kept;
    }
    const answer = await adopt(record);
    received.set(key, answer);
    return answer;
  };
}
