import { describe, expect, it } from 'vitest';

import { presentedId } from './presentedPayload';

describe('presentedId', () => {
  it.each<[string, unknown, number | null]>([
    ['a presentation', { presentationId: 3, version: 1 }, 3],
    ['an extra key', { presentationId: 3, version: 1, mode: 'bar' }, null],
    ['version 2', { presentationId: 3, version: 2 }, null],
    ['id 0', { presentationId: 0, version: 1 }, null],
    ['a fraction', { presentationId: 1.5, version: 1 }, null],
    ['a string id', { presentationId: '3', version: 1 }, null],
    ['no payload', null, null],
  ])('%s', (_, payload, id) => {
    expect(presentedId(payload)).toBe(id);
  });
});
