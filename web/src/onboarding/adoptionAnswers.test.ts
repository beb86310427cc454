import { describe, expect, it, vi } from 'vitest';

import { createAdoptionOnce } from './adoptionAnswers';

const record = { companionId: 'c1', name: 'Bean', residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16' };
const answer = { ...record, petId: '6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b', source: 'adopted' as const };

describe('adoption answers of the page', () => {
  it('reuses a received answer for the same account, companion and resident ID', async () => {
    const adopt = vi.fn(async () => answer);
    const adoptOnce = createAdoptionOnce(adopt);
    await adoptOnce('u1', record);
    await expect(adoptOnce('u1', { ...record, name: 'Beans' })).resolves.toBe(answer);
    expect(adopt).toHaveBeenCalledTimes(1);

    await adoptOnce('u2', record);
    await adoptOnce('u1', { ...record, residentId: 'CV-26-ZZZZZZ' });
    await adoptOnce('u1', { ...record, companionId: 'c2' });
    expect(adopt).toHaveBeenCalledTimes(4);
  });

  it('tries again after a failure', async () => {
    const adopt = vi.fn().mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce(answer);
    const adoptOnce = createAdoptionOnce(adopt);
    await expect(adoptOnce('u1', record)).rejects.toThrow('down');
    await expect(adoptOnce('u1', record)).resolves.toBe(answer);
    expect(adopt).toHaveBeenCalledTimes(2);
  });
});
