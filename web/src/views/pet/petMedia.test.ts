import { describe, expect, it } from 'vitest';

import { petSettingsSchema } from './activePetId';
import { idleVideoOf, isIdleSlot } from './petMedia';

const IDLE = '05-idle-sphinx-blink';
const LOCAL_IDLE = `/pets/mochi/keyed-videos/${IDLE}.mov`;
const ACCOUNT_IDLE = `/accounts/uid-1/pets/srv-1/keyed-videos/${IDLE}.mov`;
const TRANSITION = '/pets/mochi/keyed-videos/18-tr-sphinx-to-sit.mov';

const settings = (pets: unknown[]) => petSettingsSchema.parse({ activePetId: 'mochi', pets });

describe("the active pet's idle video", () => {
  it.each([
    [
      'a local pet with its idle clip among others',
      'mochi',
      [{ id: 'mochi', generatedVideoPaths: [TRANSITION, LOCAL_IDLE] }],
      {},
      LOCAL_IDLE,
    ],
    [
      'an account pet with its clip in the override',
      'srv-1',
      [],
      { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE] } },
      ACCOUNT_IDLE,
    ],
    [
      'an account pet whose override and local profile both have it',
      'srv-1',
      [{ id: 'mochi', serverId: 'srv-1', generatedVideoPaths: [LOCAL_IDLE] }],
      { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE] } },
      ACCOUNT_IDLE,
    ],
    [
      'an account pet known by its local profile only',
      'srv-1',
      [{ id: 'mochi', serverId: 'srv-1', generatedVideoPaths: [LOCAL_IDLE] }],
      { 'srv-1': { generatedImagePaths: [] } },
      LOCAL_IDLE,
    ],
    [
      'a Windows path',
      'mochi',
      [{ id: 'mochi', generatedVideoPaths: [`C:\\pets\\mochi\\${IDLE}.mov`] }],
      {},
      `C:\\pets\\mochi\\${IDLE}.mov`,
    ],
    [
      'transition clips only',
      'mochi',
      [{ id: 'mochi', generatedVideoPaths: [TRANSITION] }],
      {},
      null,
    ],
    [
      'an idle clip the display does not need',
      'mochi',
      [{ id: 'mochi', generatedVideoPaths: ['/pets/mochi/06-idle-sphinx-groom-paw.mov'] }],
      {},
      null,
    ],
    [
      'the idle clip of another pet',
      'kuro',
      [{ id: 'mochi', generatedVideoPaths: [LOCAL_IDLE] }],
      {},
      null,
    ],
    [
      'the override of another pet',
      'srv-2',
      [],
      { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE] } },
      null,
    ],
    [
      'entries that are not paths',
      'mochi',
      [{ id: 'mochi', generatedVideoPaths: [7, null, '  ', { path: LOCAL_IDLE }] }],
      {},
      null,
    ],
    ['no pet', '', [{ id: '', generatedVideoPaths: [LOCAL_IDLE] }], {}, null],
  ])('with %s', (_case, petId, pets, overrides, expected) => {
    expect(idleVideoOf(petId, settings(pets), overrides)).toEqual(
      expected === null ? null : { slot: IDLE, path: expected },
    );
  });

  it.each([
    [
      'a configured slot the clip table does not know',
      ['30-tr-sit-to-loaf', '40-idle-nap'],
      '40-idle-nap',
    ],
    ['the first idle slot the pet has', ['07-idle-sphinx-look-around', IDLE], IDLE],
    ['no idle slot at all', ['18-tr-sphinx-to-sit'], null],
  ])('follows the display slots of a configuration: %s', (_case, displaySlots, expected) => {
    const paths = [TRANSITION, LOCAL_IDLE, '/pets/mochi/40-idle-nap.mov'];
    const found = idleVideoOf(
      'mochi',
      settings([{ id: 'mochi', generatedVideoPaths: paths }]),
      {},
      displaySlots,
    );
    expect(found?.slot ?? null).toBe(expected);
  });

  it.each([
    [IDLE, true],
    ['02-idle-curled-dream-twitch', true],
    ['12-tr-curled-to-sphinx', false],
    ['41-idle-roll', true],
    ['idle', true],
    ['42-idler-walk', false],
    ['43-tr-idle-to-walk', false],
  ])('counts %s as idle: %s', (slot, idle) => {
    expect(isIdleSlot(slot)).toBe(idle);
  });
});
