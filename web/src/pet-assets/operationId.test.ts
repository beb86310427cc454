import { describe, expect, it } from 'vitest';

import { createOperationId } from './operationId';
import { operationId } from './schemas';

describe('createOperationId', () => {
  it('uses the platform UUID when there is one', () => {
    const id = createOperationId({
      randomUUID: () => '0b6f2c1e-8d4a-4f3b-9c2d-1e0f9a8b7c6d',
      now: () => 1,
      random: () => 0.5,
    });
    expect(id).toBe('0b6f2c1e-8d4a-4f3b-9c2d-1e0f9a8b7c6d');
  });

  it('otherwise builds one from the time and random base-36 digits that the native side accepts', () => {
    const id = createOperationId({ now: () => 1_765_000_000_000, random: () => 0.123456 });
    expect(id).toMatch(/^pet-cache-1765000000000-[0-9a-z]+$/);
    expect(operationId.safeParse(id).success).toBe(true);
    expect(operationId.safeParse(createOperationId()).success).toBe(true);
  });
});
