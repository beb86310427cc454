// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { cachedSlots } from '../../../pet-assets/generation';
import { resourceConfig } from '../../../pet-assets/testing/fixtures';
import { POSE_SLOTS } from './skillPlaybackChoices';

describe('POSE_SLOTS', () => {
  it('names, for each pose skill, a slot the pet media keep on disk whatever the configuration names', () => {
    // A configuration naming no pose at all, as a hosted one may.
    const kept = cachedSlots(resourceConfig('dog', { daily: [], wellness: [] })).poses;
    expect(Object.keys(POSE_SLOTS).sort()).toEqual(['beg', 'high-five', 'sit']);
    for (const slot of Object.values(POSE_SLOTS)) {
      expect(kept.has(slot), slot).toBe(true);
    }
  });
});
