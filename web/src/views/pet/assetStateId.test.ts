import { describe, expect, it } from 'vitest';

import { fnv1a32, hashToken, placeholderAssetStateId, videoAssetStateId } from './assetStateId';

describe('asset state token', () => {
  // The first three are the published FNV-1a 32-bit vectors; the others were computed apart
  // from this code and cover UTF-8 input and leading zeros.
  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
    ['ペット', '0836ad44'],
    ['pet-321', '00a19a7f'],
  ])('hashes %j to %s', (text, token) => {
    expect(hashToken(text)).toBe(token);
    expect(fnv1a32(text)).toBe(Number.parseInt(token, 16));
  });

  it.each([
    ['mochi', 'af0b326a'],
    ['srv-1', 'e0c8490f'],
    ['pet-100', '01686213'],
  ])('names the placeholder drawing of %s', (petId, token) => {
    expect(placeholderAssetStateId(petId)).toBe(token);
  });

  // Computed apart from this code, like the vectors above.
  it.each([
    ['mochi', '/pets/mochi/keyed-videos/05-idle-sphinx-blink.mov', '8b22b00b'],
    ['mochi', '/pets/mochi/keyed-videos/v2/05-idle-sphinx-blink.mov', 'd03bead0'],
    ['srv-1', '/accounts/uid-1/pets/srv-1/keyed-videos/05-idle-sphinx-blink.mov', '395ff35d'],
  ])('names the video drawing of %s from %s', (petId, path, token) => {
    expect(videoAssetStateId(petId, '05-idle-sphinx-blink', path)).toBe(token);
  });
});
