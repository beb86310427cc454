import { describe, expect, it } from 'vitest';

import { isNewerVersion } from './isNewerVersion';

describe('isNewerVersion', () => {
  it.each([
    ['3.2.0', '3.1.1', true],
    ['3.1.2', '3.1.1', true],
    ['4.0.0', '3.99.99', true],
    ['3.10.0', '3.9.0', true],
    ['3.1.1', '3.1.1', false],
    ['3.1.0', '3.1.1', false],
    ['2.9.9', '3.0.0', false],
    ['3.2', '3.1.1', false],
    ['3.2.0.1', '3.1.1', false],
    ['v3.2.0', '3.1.1', false],
    ['3.2.0-beta', '3.1.1', false],
    [' 3.2.0', '3.1.1', false],
    ['3.2.0', '0.0.0-dev', false],
    ['3.2.0', '', false],
    // Beyond the safe integer range the numbers still compare exactly.
    ['1.0.9007199254740993', '1.0.9007199254740992', true],
    ['1.0.9007199254740992', '1.0.9007199254740993', false],
    ['123456789012345678901234567890.0.0', '123456789012345678901234567889.9.9', true],
    ['03.2.0', '3.1.9', true],
    ['3.01.0', '3.1.0', false],
  ])('%s against %s: %s', (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});
