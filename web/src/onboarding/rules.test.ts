import { describe, expect, it } from 'vitest';

import { clipName, editAge, isValidAge, isValidPetName, showsAgeError, showsNameError } from './rules';

describe('pet name rule', () => {
  it.each([
    ['Mochi', true],
    ['  Mochi  ', true],
    ['a', true],
    ['abcdefghijklmnopqrst', true],
    ['abcdefghijklmnopqrstu', false],
    ['', false],
    ['   ', false],
    ['もち', true],
    ['Mochi 🐱', false],
    ['🐶', false],
    ['❤️', false],
    ['🇯🇵', false],
    ['Café', true],
    ['R2D2', true],
  ])('%j is valid: %s', (name, valid) => {
    expect(isValidPetName(name)).toBe(valid);
  });

  it('counts code points, so twenty astral letters fit and the twenty-first is cut', () => {
    const astral = '𝒜'.repeat(21);
    expect(astral.length).toBe(42);
    expect(Array.from(clipName(astral))).toHaveLength(20);
    expect(isValidPetName('𝒜'.repeat(20))).toBe(true);
  });

  it('cuts typing at 20 characters and keeps shorter names as typed', () => {
    expect(clipName('abcdefghijklmnopqrstu')).toBe('abcdefghijklmnopqrst');
    expect(clipName('Bean ')).toBe('Bean ');
  });

  it('shows the error only for a non-empty invalid name', () => {
    expect(showsNameError('')).toBe(false);
    expect(showsNameError('Bean')).toBe(false);
    expect(showsNameError('Bean🐶')).toBe(true);
    expect(showsNameError('  ')).toBe(true);
  });
});

describe('age rule', () => {
  it.each([
    // previous, typed, kept, marked invalid, error shown
    ['', '0', '0', false, true],
    ['5', '051', '5', true, true],
    ['', '7a', '7', true, true],
    ['', '50', '50', false, false],
    ['5', '51', '5', true, true],
    ['', '007', '7', false, false],
    ['', '', '', false, false],
    ['3', 'x', '', true, true],
  ])('after %j, typing %j keeps %j', (previous, typed, kept, invalid, error) => {
    const age = editAge(previous, typed);
    expect(age).toEqual({ value: kept, invalidTyped: invalid });
    expect(showsAgeError(age)).toBe(error);
  });

  it('clears the mark on the next clean edit', () => {
    const marked = editAge('', '7a');
    expect(showsAgeError(marked)).toBe(true);
    expect(showsAgeError(editAge(marked.value, '7'))).toBe(false);
  });

  it.each([
    ['0', false],
    ['1', true],
    ['50', true],
    ['51', false],
    ['', false],
  ])('age %j is valid: %s', (value, valid) => {
    expect(isValidAge(value)).toBe(valid);
  });
});
