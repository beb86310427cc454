import { describe, expect, it } from 'vitest';

import { stageGeometry } from './stageGeometry';

describe('pet stage', () => {
  it.each([
    // width, height → left, top, size
    [300, 388, { left: 0, top: 88, size: 300 }],
    [400, 288, { left: 100, top: 88, size: 200 }],
    [120, 100, { left: 54, top: 88, size: 12 }],
    [120, 60, { left: 60, top: 60, size: 0 }],
  ])('in a %d × %d window', (width, height, expected) => {
    expect(stageGeometry(width, height)).toEqual(expected);
  });
});
