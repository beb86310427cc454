import { describe, expect, it } from 'vitest';

import { PHOTO_SLOT_COUNT, placePhotos, removePhoto } from './photoSlots';

const files = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, i) => `${prefix}${i + 1}`);

describe('photo slots', () => {
  it('has eight slots', () => {
    expect(PHOTO_SLOT_COUNT).toBe(8);
  });

  it.each([
    ['five into the seventh slot of three', files('a', 3), 6, files('n', 5), [...files('a', 3), ...files('n', 5)]],
    ['six into the seventh slot of three drops the sixth', files('a', 3), 6, files('n', 6), [...files('a', 3), ...files('n', 5)]],
    ['one into the second slot replaces that photo only', files('a', 4), 1, ['n1'], ['a1', 'n1', 'a3', 'a4']],
    ['into the first slot of an empty form', [], 0, files('n', 2), files('n', 2)],
    ['two from the third slot over four', files('a', 4), 2, files('n', 2), ['a1', 'a2', 'n1', 'n2']],
    ['nine at once keeps eight', [], 0, files('n', 9), files('n', 8)],
  ])('%s', (_, current, slot, picked, expected) => {
    expect(placePhotos(current, slot, picked)).toEqual(expected);
  });

  it('closes the gap of a removed photo', () => {
    expect(removePhoto(['a', 'b', 'c'], 1)).toEqual(['a', 'c']);
    expect(removePhoto(['a'], 0)).toEqual([]);
  });
});
