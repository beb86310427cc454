import { describe, expect, it } from 'vitest';

import { catalogSkillId, NATIVE_SKILL_IDS, nativeSkillId } from './skillIds';
import { VALID_EVENT } from './testing/tutorialFixture';
import { readSkillTutorialEvent, readSkillTutorialPresented } from './tutorialEvent';

describe('readSkillTutorialEvent', () => {
  it('accepts the event the native side writes', () => {
    expect(readSkillTutorialEvent(VALID_EVENT)).toEqual(VALID_EVENT);
    expect(readSkillTutorialEvent({ ...VALID_EVENT, showHint: undefined })).not.toBeNull();
    expect(
      readSkillTutorialEvent({
        ...VALID_EVENT,
        cancelledTimedAwayRequestId: '123e4567-e89b-42d3-a456-426614174000',
      }),
    ).not.toBeNull();
  });

  it.each([
    ['a correlation id of blanks', { correlationId: '   ' }],
    ['a correlation id over 128 characters', { correlationId: 'x'.repeat(129) }],
    ['a pet id missing', { petId: undefined }],
    ['an unknown skill', { skillId: 'high_five' }],
    ['another version', { tutorialVersion: '1.4.0' }],
    ['a hidden pet window', { petWindowVisible: false }],
    ['a cancelled request id that is no UUID', { cancelledTimedAwayRequestId: 'abc' }],
    ['a main window of zero width', { mainWindow: { ...VALID_EVENT.mainWindow, size: { width: 0, height: 1 } } }],
    ['a fractional monitor position', { targetMonitor: { ...VALID_EVENT.targetMonitor, position: { x: 0.5, y: 0 } } }],
    ['a monitor scale of zero', { targetMonitor: { ...VALID_EVENT.targetMonitor, scaleFactor: 0 } }],
    ['a showHint that is no boolean', { showHint: 'yes' }],
    ['a cancelled request id missing', { cancelledTimedAwayRequestId: undefined }],
    ['a member the event does not name', { anchor: { x: 1 } }],
    ['a presentedAtMs on the event itself', { presentedAtMs: 5 }],
    ['an extra member in the main window', { mainWindow: { ...VALID_EVENT.mainWindow, zoom: 1 } }],
    ['an extra member in a position', { mainWindow: { ...VALID_EVENT.mainWindow, position: { x: 0, y: 0, z: 0 } } }],
    ['an extra member in the monitor', { targetMonitor: { ...VALID_EVENT.targetMonitor, name: 'HDMI-1' } }],
    ['an extra member in the monitor size', { targetMonitor: { ...VALID_EVENT.targetMonitor, size: { width: 1, height: 1, depth: 1 } } }],
  ])('refuses %s', (_name, change) => {
    expect(readSkillTutorialEvent({ ...VALID_EVENT, ...change })).toBeNull();
  });

  it('asks the presented event for a non-negative whole presentedAtMs', () => {
    expect(readSkillTutorialPresented({ ...VALID_EVENT, presentedAtMs: 5 })).not.toBeNull();
    expect(readSkillTutorialPresented({ ...VALID_EVENT, presentedAtMs: -1 })).toBeNull();
    expect(readSkillTutorialPresented({ ...VALID_EVENT, presentedAtMs: 1.5 })).toBeNull();
    expect(readSkillTutorialPresented(VALID_EVENT)).toBeNull();
    expect(readSkillTutorialPresented({ ...VALID_EVENT, presentedAtMs: 5, receivedAtMs: 6 })).toBeNull();
  });
});

describe('skill ids', () => {
  it('convert one to one between the two forms', () => {
    for (const id of NATIVE_SKILL_IDS) {
      expect(nativeSkillId(catalogSkillId(id))).toBe(id);
    }
    expect(catalogSkillId('walk-off-screen')).toBe('walk_off_screen');
    expect(nativeSkillId('fetch')).toBeNull();
  });
});
