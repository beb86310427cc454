import { describe, expect, it } from 'vitest';

import {
  INVALID_GATE_SNAPSHOT,
  pendingSnapshot,
  readGateSnapshot,
  readySnapshot,
  REVOKED_SNAPSHOT,
} from './gateSnapshot';

const ready = {
  version: 6,
  available: true,
  admission: 'ready',
  accountId: 'user-1',
  mediaVersions: { idle: 3 },
  petId: 'pet-1',
  petName: 'Mochi',
  target: { kind: 'pet', petId: 'pet-1' },
};

describe('the gate snapshot rules', () => {
  it.each<[string, unknown, boolean]>([
    ['a ready snapshot', ready, true],
    ['ready without a pet', { ...ready, petId: null, petName: null, target: null, mediaVersions: null }, true],
    ['the revoked snapshot', REVOKED_SNAPSHOT, true],
    ['a pending one for an account', pendingSnapshot('user-1'), true],
    ['a pending one before sign-in is ready', pendingSnapshot(null), true],
    ['an extra key', { ...ready, extra: 1 }, false],
    ['a missing key', { ...ready, petName: undefined }, false],
    ['version 5', { ...ready, version: 5 }, false],
    ['available without an account', { ...ready, accountId: null }, false],
    ['an empty account id', { ...ready, accountId: '' }, false],
    ['available but pending', { ...ready, admission: 'pending' }, false],
    ['ready but not available', { ...ready, available: false }, false],
    ['revoked with an account', { ...REVOKED_SNAPSHOT, accountId: 'user-1' }, false],
    ['petId without target', { ...ready, target: null, mediaVersions: null }, false],
    ['target without petId', { ...ready, petId: null, petName: null }, false],
    ['a target for another pet', { ...ready, target: { kind: 'pet', petId: 'pet-2' } }, false],
    ['a name not trimmed', { ...ready, petName: ' Mochi' }, false],
    ['an empty name', { ...ready, petName: '' }, false],
    ['a name without a pet', { ...ready, petId: null, target: null, mediaVersions: null }, false],
    ['media versions without a target', { ...ready, petId: null, petName: null, target: null }, false],
    ['a target while unavailable', { ...pendingSnapshot('user-1'), petId: 'pet-1', target: { kind: 'pet', petId: 'pet-1' } }, false],
    ['an array', [ready], false],
  ])('%s', (_, value, valid) => {
    expect(readGateSnapshot(value) !== null).toBe(valid);
  });

  it('builds the ready snapshot with a trimmed name, or none, and refuses to build a broken one', () => {
    expect(readySnapshot('user-1', { id: 'pet-1', name: '  Mochi ', mediaVersions: null })).toEqual({
      ...ready,
      mediaVersions: null,
    });
    expect(readySnapshot('user-1', { id: 'pet-1', name: '   ', mediaVersions: null }).petName).toBeNull();
    expect(() => readySnapshot('', null)).toThrow(INVALID_GATE_SNAPSHOT);
  });
});
