import { describe, expect, it } from 'vitest';

import {
  closeSheet,
  DISCARD_BASIC_INFO_QUESTION,
  INITIAL_NAVIGATION,
  type Navigation,
  openGeneralSettings,
  openWellness,
} from './navigation';

function steps(basicInfoDirty: boolean, consent: boolean) {
  const log: string[] = [];
  return {
    log,
    steps: {
      basicInfoDirty,
      confirm: (question: string) => {
        log.push(`confirm:${question}`);
        return consent;
      },
      resetBasicInfo: () => log.push('reset-basic-info'),
      clearSelection: () => log.push('clear-selection'),
      track: (name: string) => log.push(`track:${name}`),
    },
  };
}

const detail: Navigation = { page: 'identity', identityView: 'detail' };

describe('openGeneralSettings', () => {
  it.each<[string, Navigation, boolean, boolean, Navigation | null, string[]]>([
    [
      'from the list: forgets the selection',
      INITIAL_NAVIGATION,
      false,
      true,
      { page: 'general', identityView: 'list' },
      ['track:setting_view', 'clear-selection'],
    ],
    [
      'from a clean detail: no question, the detail stays behind the sheet',
      detail,
      false,
      true,
      { page: 'general', identityView: 'detail' },
      ['track:setting_view'],
    ],
    [
      'from an edited detail, consent: back to the list with the edits dropped',
      detail,
      true,
      true,
      { page: 'general', identityView: 'list' },
      [`confirm:${DISCARD_BASIC_INFO_QUESTION}`, 'reset-basic-info', 'track:setting_view'],
    ],
    [
      'from an edited detail, refusal: nothing happens',
      detail,
      true,
      false,
      null,
      [`confirm:${DISCARD_BASIC_INFO_QUESTION}`],
    ],
  ])('%s', (_, from, dirty, consent, expected, expectedLog) => {
    const h = steps(dirty, consent);
    expect(openGeneralSettings(from, h.steps)).toEqual(expected);
    expect(h.log).toEqual(expectedLog);
  });
});

describe('the wellness entry and closing a sheet', () => {
  it.each<[boolean, 'less' | 'balanced' | 'more', Record<string, string>]>([
    [true, 'less', { frequency: 'less_often', wellness_status: 'On' }],
    [false, 'more', { frequency: 'more_often', wellness_status: 'Off' }],
    [true, 'balanced', { frequency: 'balanced', wellness_status: 'On' }],
  ])('records the wellness view (enabled %s, %s)', (enabled, frequency, properties) => {
    const tracked: unknown[] = [];
    const next = openWellness(
      INITIAL_NAVIGATION,
      { wellnessEnabled: enabled, wellnessFrequency: frequency },
      (name, props) => tracked.push([name, props]),
    );
    expect(next.page).toBe('wellness');
    expect(tracked).toEqual([['wellness_setting_view', properties]]);
  });

  it('returns to the identity pages, keeping the identity view', () => {
    expect(closeSheet({ page: 'general', identityView: 'detail' })).toEqual(detail);
  });
});
