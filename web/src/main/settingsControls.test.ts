import { afterEach, describe, expect, it, vi } from 'vitest';

import type { InvokeArgs } from '../frame/bridge';
import { createSettingsControls, type WellnessPreferences } from './settingsControls';

const ANSWER = { accountUid: null, settings: {}, userPetCache: null };

// The answer of a save that stored what was asked.
const storedAsAsked = (args: InvokeArgs) =>
  Promise.resolve({
    ...ANSWER,
    settings: { wellnessEnabled: args.enabled, wellnessFrequency: args.frequency },
  });

function harness(remembered: WellnessPreferences, answer: (args: InvokeArgs) => Promise<unknown>) {
  const log: string[] = [];
  const calls: [string, InvokeArgs][] = [];
  const applied: unknown[] = [];
  const controls = createSettingsControls({
    apply: (result) => applied.push(result),
    rememberedWellness: () => remembered,
    setLaunchAtStartupPending: (pending) => log.push(`launch-pending:${pending}`),
    setWellnessSavePending: (pending) => log.push(`wellness-pending:${pending}`),
    track: (name, properties) => log.push(`${name}:${JSON.stringify(properties)}`),
    call: (command, args) => {
      calls.push([command, args]);
      log.push(`call:${command}`);
      return answer(args);
    },
  });
  return { controls, log, calls, applied };
}

describe('wellness changes', () => {
  afterEach(() => vi.restoreAllMocks());
  const on: WellnessPreferences = { enabled: true, frequency: 'balanced' };

  it.each<[string, Partial<WellnessPreferences>, string[]]>([
    ['the same switch sends nothing', { enabled: true }, []],
    ['the same frequency sends nothing', { frequency: 'balanced' }, []],
    [
      'turning off',
      { enabled: false },
      ['call:set_wellness_preferences', 'wellness_toggle_change:{"action":"turn_off"}'],
    ],
    [
      'a new frequency',
      { frequency: 'less' },
      ['call:set_wellness_preferences', 'wellness_frequency_change:{"frequency":"less_often"}'],
    ],
    [
      'both at once',
      { enabled: false, frequency: 'more' },
      [
        'call:set_wellness_preferences',
        'wellness_toggle_change:{"action":"turn_off"}',
        'wellness_frequency_change:{"frequency":"more_often"}',
      ],
    ],
  ])('%s', async (_, change, expected) => {
    const h = harness(on, storedAsAsked);
    await h.controls.changeWellness(change);
    expect(h.log.filter((line) => !line.startsWith('wellness-pending'))).toEqual(expected);
  });

  it('reports only what the stored settings changed', async () => {
    // Asked for "more" and off; the answer kept the frequency and stored the switch.
    const h = harness(on, () =>
      Promise.resolve({ ...ANSWER, settings: { wellnessEnabled: false, wellnessFrequency: 'balanced' } }),
    );
    await h.controls.changeWellness({ enabled: false, frequency: 'more' });
    expect(h.log.filter((line) => !line.startsWith('wellness-pending'))).toEqual([
      'call:set_wellness_preferences',
      'wellness_toggle_change:{"action":"turn_off"}',
    ]);
  });

  it('sends the merged switch and frequency and applies the answer', async () => {
    const h = harness(on, () => Promise.resolve(ANSWER));
    await h.controls.changeWellness({ frequency: 'more' });
    expect(h.calls).toEqual([['set_wellness_preferences', { enabled: true, frequency: 'more' }]]);
    expect(h.applied).toEqual([ANSWER]);
  });

  it('ignores a second change while the first save runs', async () => {
    let finish: (value: unknown) => void = () => undefined;
    let saves = 0;
    const h = harness(on, () => {
      saves += 1;
      return saves === 1 ? new Promise((resolve) => (finish = resolve)) : Promise.resolve(ANSWER);
    });
    const first = h.controls.changeWellness({ enabled: false });
    await h.controls.changeWellness({ frequency: 'less' });
    finish(ANSWER);
    await first;
    expect(h.calls).toHaveLength(1);
    // Free again once the first save settled.
    await h.controls.changeWellness({ frequency: 'less' });
    expect(h.calls).toHaveLength(2);
  });

  it('logs a failed save, records nothing and clears the pending flag', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = harness(on, () => Promise.reject(new Error('disk full')));
    await h.controls.changeWellness({ enabled: false });
    expect(h.log).toEqual([
      'wellness-pending:true',
      'call:set_wellness_preferences',
      'wellness-pending:false',
    ]);
    expect(error).toHaveBeenCalledWith('[wellness] failed to save preferences', expect.any(Error));
  });
});

describe('the other controls', () => {
  afterEach(() => vi.restoreAllMocks());
  const remembered: WellnessPreferences = { enabled: true, frequency: 'balanced' };

  it('holds launch at startup pending around the call and keeps the view on failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = harness(remembered, () => Promise.reject(new Error('no autostart folder')));
    await expect(h.controls.setLaunchAtStartup(true)).resolves.toBeUndefined();
    expect(h.log).toEqual([
      'launch-pending:true',
      'call:set_launch_at_startup',
      'launch-pending:false',
    ]);
    expect(h.applied).toEqual([]);
    expect(error).toHaveBeenCalled();
  });

  it.each<[string, (h: ReturnType<typeof harness>) => Promise<void>]>([
    ['display size', (h) => h.controls.setPetScale(1.25)],
    ['language', (h) => h.controls.setLocale('ja')],
  ])('passes a failure of %s on to its caller', async (_, act) => {
    const h = harness(remembered, () => Promise.reject(new Error('refused')));
    await expect(act(h)).rejects.toThrow('refused');
  });

  it('applies the answers of display size and language', async () => {
    const h = harness(remembered, () => Promise.resolve(ANSWER));
    await h.controls.setPetScale(1.25);
    await h.controls.setLocale('ko');
    expect(h.calls).toEqual([
      ['set_pet_scale', { scale: 1.25 }],
      ['set_locale', { locale: 'ko' }],
    ]);
    expect(h.applied).toHaveLength(2);
  });
});
