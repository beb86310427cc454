// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';

import { type FlagText, readFlag } from './flags';
import { readNumber } from './numbers';
import { readRecord } from './records';
import { localArea } from './storageArea';

const key = 'some:key:v1';

function store(text: string | null): void {
  if (text === null) {
    window.localStorage.removeItem(key);
  } else {
    window.localStorage.setItem(key, text);
  }
}

describe('stored values', () => {
  afterEach(() => window.localStorage.clear());

  it.each<[string | null, FlagText, boolean]>([
    ['1', '1', true],
    ['true', 'true', true],
    ['complete', 'complete', true],
    ['yes', '1', false],
    ['true', '1', false],
    ['1', 'true', false],
    [null, '1', false],
  ])('the text %j under a flag set by %j is set: %s', (text, setText, expected) => {
    store(text);
    expect(readFlag(localArea, key, setText)).toBe(expected);
  });

  it.each<[string | null, number | null]>([
    ['12', 12],
    ['1712345678901', 1712345678901],
    ['-3.5', -3.5],
    ['', null],
    [' ', null],
    ['abc', null],
    ['12px', null],
    ['0x10', null],
    ['Infinity', null],
    ['1e400', null],
    [null, null],
  ])('the number text %j reads as %j', (text, expected) => {
    store(text);
    expect(readNumber(localArea, key)).toBe(expected);
  });

  const profiles = z.strictObject({
    version: z.literal(1),
    accountId: z.string(),
    profiles: z.array(z.string()).max(100),
  });

  it.each<[string, string, boolean]>([
    ['its own account', '{"version":1,"accountId":"u1","profiles":["p1"]}', true],
    ['another account inside', '{"version":1,"accountId":"u2","profiles":["p1"]}', false],
    ['another version', '{"version":2,"accountId":"u1","profiles":["p1"]}', false],
    ['a failed shape check', '{"version":1,"accountId":"u1","profiles":"p1"}', false],
    ['unreadable JSON', '{"version":1,', false],
  ])('a record of %s is usable: %s', (_, text, usable) => {
    store(text);
    const read = readRecord(localArea, key, profiles, { accountId: 'u1' });
    expect(read).toEqual(usable ? JSON.parse(text) : null);
  });

  it.each([
    [true, null],
    [false, '{"version":2}'],
  ])('with removeUnusable %s a value it cannot use is then %j', (removeUnusable, left) => {
    store('{"version":2}');
    expect(readRecord(localArea, key, profiles, { removeUnusable })).toBeNull();
    expect(window.localStorage.getItem(key)).toBe(left);
  });
});
