import { describe, expect, it } from 'vitest';

import { type AdoptionCatalog, builtInCatalog, type Companion } from './catalog';
import {
  type FlowAction,
  flowReducer,
  type FlowState,
  initialFlowState,
  type OnboardingStep,
  pathChoiceOutcome,
  resumeOutcome,
} from './flowMachine';

const [papi, bean] = builtInCatalog().companions as [Companion, Companion];
const live: AdoptionCatalog = { companions: [papi, bean], viewer: { adoptedCompanionIds: [] } };

function at(step: OnboardingStep, extra: Partial<FlowState> = {}): FlowState {
  return { ...initialFlowState({ initialCatalog: live }), step, ...extra };
}

describe('onboarding steps', () => {
  it('starts at the path choice with the built-in catalog unless a cached one is given', () => {
    expect(initialFlowState({})).toMatchObject({ step: 'path_choice', source: 'fallback' });
    expect(initialFlowState({}).catalog.companions).toHaveLength(20);
    expect(initialFlowState({ initialCatalog: live })).toMatchObject({
      source: 'trusted',
      catalog: live,
    });
  });

  it.each<[OnboardingStep, FlowAction, OnboardingStep]>([
    ['path_choice', { type: 'choose_adopt' }, 'adopt_list'],
    ['path_choice', { type: 'choose_invite' }, 'invite_registration'],
    ['adopt_list', { type: 'pick_companion', id: papi.id }, 'companion_detail'],
    ['adopt_list', { type: 'choose_adopt' }, 'adopt_list'],
    ['invite_registration', { type: 'choose_adopt' }, 'invite_registration'],
    ['companion_detail', { type: 'pick_companion', id: bean.id }, 'companion_detail'],
    ['adopt_list', { type: 'select', id: papi.id }, 'companion_detail'],
    ['companion_detail', { type: 'deselect' }, 'adopt_list'],
    ['companion_detail', { type: 'want', id: papi.id }, 'naming_certificate'],
    ['naming_certificate', { type: 'close_certificate' }, 'adopt_list'],
    ['adopt_list', { type: 'back' }, 'path_choice'],
    ['invite_registration', { type: 'back' }, 'path_choice'],
  ])('%s + %j -> %s', (step, action, next) => {
    expect(flowReducer(at(step), action).step).toBe(next);
  });

  it('does not open the certificate for an owned companion', () => {
    const owned = at('companion_detail', { ownedCompanionIds: [papi.id], selectedId: papi.id });
    expect(flowReducer(owned, { type: 'want', id: papi.id })).toBe(owned);
    const adoptedInCatalog = at('companion_detail', {
      catalog: { ...live, viewer: { adoptedCompanionIds: [bean.id] } },
    });
    expect(flowReducer(adoptedInCatalog, { type: 'want', id: bean.id }).step).toBe(
      'companion_detail',
    );
  });

  it('ignores the built-in viewer list when deciding ownership', () => {
    const fallback = {
      ...initialFlowState({}),
      step: 'companion_detail' as const,
      catalog: { ...builtInCatalog(), viewer: { adoptedCompanionIds: [papi.id] } },
    };
    expect(flowReducer(fallback, { type: 'want', id: papi.id }).step).toBe('naming_certificate');
  });

  describe('a new live catalog', () => {
    it('follows the selected entry by id', () => {
      const renamed = { ...papi, name: 'Papa' };
      const state = flowReducer(at('companion_detail', { selectedId: papi.id }), {
        type: 'catalog',
        catalog: { ...live, companions: [renamed, bean] },
      });
      expect(state.step).toBe('companion_detail');
      expect(state.catalog.companions[0]?.name).toBe('Papa');
    });

    it('returns to the panel when the companion became owned during the certificate', () => {
      const state = flowReducer(at('naming_certificate', { selectedId: papi.id }), {
        type: 'catalog',
        catalog: { ...live, viewer: { adoptedCompanionIds: [papi.id] } },
      });
      expect(state).toMatchObject({ step: 'companion_detail', selectedId: papi.id });
    });

    it('returns to the scene when the companion disappeared', () => {
      const state = flowReducer(at('naming_certificate', { selectedId: papi.id }), {
        type: 'catalog',
        catalog: { ...live, companions: [bean] },
      });
      expect(state).toMatchObject({ step: 'adopt_list', selectedId: null });
    });

    it('is never replaced by the built-in one afterwards', () => {
      const state = at('adopt_list');
      expect(flowReducer(state, { type: 'fallback' })).toBe(state);
    });
  });
});

describe('path choice and resume', () => {
  it('asks for an account when signed out and keeps the step', () => {
    expect(pathChoiceOutcome('adopt', false)).toEqual({ signInRequired: true, action: null });
    expect(pathChoiceOutcome('invite', true)).toEqual({
      signInRequired: false,
      action: { type: 'choose_invite' },
    });
  });

  it.each<[string, FlowState, 'adopt' | 'invite', FlowAction | null | 'not applicable']>([
    ['path choice takes the adopt path', at('path_choice'), 'adopt', { type: 'choose_adopt' }],
    ['path choice takes the invite path', at('path_choice'), 'invite', { type: 'choose_invite' }],
    ['registration only acknowledges invite', at('invite_registration'), 'invite', null],
    ['registration ignores adopt', at('invite_registration'), 'adopt', 'not applicable'],
    ['panel opens the certificate', at('companion_detail', { selectedId: papi.id }), 'adopt', { type: 'want', id: papi.id }],
    ['panel of an owned companion', at('companion_detail', { selectedId: papi.id, ownedCompanionIds: [papi.id] }), 'adopt', 'not applicable'],
    ['panel without selection', at('companion_detail'), 'adopt', 'not applicable'],
    ['scene', at('adopt_list'), 'adopt', 'not applicable'],
  ])('%s', (_, state, path, expected) => {
    const outcome = resumeOutcome(state, path);
    if (expected === 'not applicable') {
      expect(outcome).toBeNull();
    } else {
      expect(outcome).toEqual({ action: expected });
    }
  });
});
