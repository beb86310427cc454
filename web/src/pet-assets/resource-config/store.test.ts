import { describe, expect, it } from 'vitest';

import { memoryArea, resourceConfig } from '../testing/fixtures';
import { loadStoredResourceConfigs, saveStoredResourceConfigs } from './store';

const KEY = 'corvel.active-resource-config.v1';
const entry = (species: 'cat' | 'dog') => ({
  checkedAt: '2026-12-16T09:00:00.000Z',
  config: resourceConfig(species),
  etag: '"e1"',
});

describe('stored resource configurations', () => {
  it.each([
    ['not JSON', '{'],
    ['a cat entry holding a dog configuration', JSON.stringify({ cat: entry('dog'), dog: entry('dog') })],
    ['an unknown species', JSON.stringify({ fish: entry('cat') })],
    ['an empty ETag', JSON.stringify({ cat: { ...entry('cat'), etag: '' } })],
  ])('reads %s as none at all', (_, text) => {
    const memory = memoryArea();
    memory.values.set(KEY, text);
    expect(loadStoredResourceConfigs(memory.area)).toEqual({});
  });

  it('writes a valid value whole, and neither an invalid one nor through a refusing storage', () => {
    const memory = memoryArea();
    expect(saveStoredResourceConfigs({ cat: entry('cat'), dog: entry('dog') }, memory.area)).toBe(true);
    expect(loadStoredResourceConfigs(memory.area)).toEqual({ cat: entry('cat'), dog: entry('dog') });
    expect(saveStoredResourceConfigs({ dog: entry('cat') }, memory.area)).toBe(false);
    memory.refuse(true);
    expect(saveStoredResourceConfigs({ cat: entry('cat') }, memory.area)).toBe(false);
    expect(loadStoredResourceConfigs(memory.area)).toEqual({ cat: entry('cat'), dog: entry('dog') });
  });
});
