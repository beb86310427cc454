import { describe, expect, it } from 'vitest';

import { linkWindows } from '../../../frame/testing/linkedWindows';

import {
  createSkillDiagnostics,
  INTERACTION_DIAGNOSTIC_EVENT,
  MENU_DIAGNOSTIC_EVENT,
} from './skillDiagnostics';

describe('createSkillDiagnostics', () => {
  it('sends both records to the main window, and drops a failed delivery', async () => {
    const sent: [string, string, unknown][] = [];
    const diagnostics = createSkillDiagnostics(
      {
        emitTo: async (target, event, payload) => {
          sent.push([target, event, payload]);
          throw new Error('main window gone');
        },
      },
      () => 42,
    );
    diagnostics.interaction({ stage: 'failed', skill: 'high-five', intentId: 'i1', petId: null, reason: 'x' });
    diagnostics.menu({ stage: 'finished', open: false, traceId: 't', petId: 'p', presentation: 'default' });
    await Promise.resolve();
    expect(sent).toEqual([
      [
        'main',
        INTERACTION_DIAGNOSTIC_EVENT,
        {
          blocker_experience: null,
          blocker_phase: null,
          entry: 'skill_menu',
          intent_id: 'i1',
          occurred_at_ms: 42,
          pet_id: null,
          reason: 'x',
          skill: 'high_five',
          stage: 'failed',
          unavailable_detail: null,
        },
      ],
      [
        'main',
        MENU_DIAGNOSTIC_EVENT,
        {
          generation: null,
          menu_mode: 'closed',
          occurred_at_ms: 42,
          pet_id: 'p',
          presentation_phase: 'default',
          reason: null,
          stage: 'finished',
          trace_id: 't',
        },
      ],
    ]);
  });
});

describe('the main window records what the pet window sends', () => {
  it('as skill_interaction_diagnostic and skill_menu_diagnostic', async () => {
    const links = linkWindows();
    const recorded: [string, unknown][] = [];
    await links.open('main', async () => {
      const relays = await import('../../../frame/analytics/windowAnalyticsRelays');
      const { listen } = await import('../../../frame/bridge');
      for (const relay of relays.relayHandlers((name, properties) => recorded.push([name, properties]))) {
        await listen(relay.event, ({ payload }) => relay.handle(payload));
      }
    });
    const pet = await links.open('pet', async () => ({
      diagnostics: await import('./skillDiagnostics'),
      bridge: await import('../../../frame/bridge'),
    }));
    const diagnostics = pet.page.diagnostics.createSkillDiagnostics(pet.page.bridge, () => 7);
    diagnostics.interaction({
      stage: 'blocked',
      skill: 'sit',
      intentId: 'i2',
      petId: 'p',
      reason: 'busy',
      blocker: { experience: 'wand_watch', phase: 'playing' },
    });
    diagnostics.menu({ stage: 'native-resized', open: true, traceId: 't', petId: 'p', presentation: 'default', generation: 3 });
    await links.settle();
    expect(recorded.map(([name]) => name)).toEqual([
      'skill_interaction_diagnostic',
      'skill_menu_diagnostic',
    ]);
    expect(recorded[0][1]).toMatchObject({ blocker_experience: 'wand_watch', stage: 'blocked' });
    expect(recorded[1][1]).toMatchObject({ generation: 3, menu_mode: 'open' });
  });
});
