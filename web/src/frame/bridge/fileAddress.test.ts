import { describe, expect, it } from 'vitest';

import { convertFileSrc, packagedMediaUrl } from './fileAddress';

describe('file addresses', () => {
  it.each([
    [
      convertFileSrc('/home/ana/Pets/Mochi #2/pose 1.png'),
      'asset://localhost/%2Fhome%2Fana%2FPets%2FMochi%20%232%2Fpose%201.png',
    ],
    [
      convertFileSrc('/home/ana/clip.webm', 'stream'),
      'stream://localhost/%2Fhome%2Fana%2Fclip.webm',
    ],
    [
      packagedMediaUrl('assets/homepage/home-bg.png'),
      'corvel-assets://localhost/assets/homepage/home-bg.png',
    ],
    [packagedMediaUrl('/assets/x.png'), 'corvel-assets://localhost/assets/x.png'],
  ])('%s', (address, expected) => {
    expect(address).toBe(expected);
  });
});
