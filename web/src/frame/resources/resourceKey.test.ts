import { describe, expect, it } from 'vitest';

import { parseResourceKey, releaseKey, resourceKey } from './resourceKey';

describe('resource keys', () => {
  it('are the JSON text of account, kind and id', () => {
    expect(resourceKey('uid-1', 'skills', 'pet-9')).toBe('["uid-1","skills","pet-9"]');
    expect(releaseKey('linux')).toBe('["","release","linux"]');
    expect(resourceKey('a"b', 'tutorial', '\\')).toBe(JSON.stringify(['a"b', 'tutorial', '\\']));
  });

  it.each([
    [resourceKey('a"b', 'skills', ','), { account: 'a"b', kind: 'skills', id: ',' }],
    ['["a","b"]', null],
    ['["a","b",3]', null],
    ['{"0":"a"}', null],
    ['not json', null],
  ])('%s parses as %o', (key, parts) => {
    expect(parseResourceKey(key)).toEqual(parts);
  });
});
