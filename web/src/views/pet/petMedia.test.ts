import { describe, expect, it } from 'vitest';

import { idleVideoOf, isIdleSlot } from './petMedia';

const IDLE = '05-idle-sphinx-blink';
const LOCAL_IDLE = `/pets/mochi/keyed-videos/${IDLE}.mov`;
const TRANSITION = '/pets/mochi/keyed-videos/18-tr-sphinx-to-sit.mov';

describe("a pet's idle video", () => {
  it.each([
    ['its idle clip among others', [TRANSITION, LOCAL_IDLE], LOCAL_IDLE],
    ['a Windows path', [`C:\\pets\\mochi\\${IDLE}.mov`], `C:\\pets\\mochi\\${IDLE}.mov`],
    ['transition clips only', [TRANSITION], null],
    ['an idle clip the display does not need', ['/pets/mochi/06-idle-sphinx-groom-paw.mov'], null],
    ['blank entries', ['  ', ''], null],
    ['no videos', [], null],
  ])('with %s', (_case, paths, expected) => {
    expect(idleVideoOf(paths)).toEqual(expected === null ? null : { slot: IDLE, path: expected });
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
    expect(idleVideoOf(paths, displaySlots)?.slot ?? null).toBe(expected);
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
