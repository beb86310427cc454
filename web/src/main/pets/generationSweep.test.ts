// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ResourceHub, resourceKey } from '../../frame/resources';
import type { SweepDeps } from '../../pet-assets/generation';
import type { ActiveResourceConfig } from '../../pet-assets/resource-config';
import type { PetMutationResult, UserPetCache } from '../petMutation';
import { normalizePetProfile } from '../petProfile';
import { DEFAULT_SETTINGS_VIEW, type SettingsView } from '../settingsView';
import { startAccountGenerationSweep, sweepPetsOf } from './generationSweep';

function viewOf(pets: Record<string, unknown>[], activePetId = ''): SettingsView {
  return { ...DEFAULT_SETTINGS_VIEW, pets: pets.map(normalizePetProfile), activePetId };
}

const CACHE: UserPetCache = {
  userPets: [
    { serverId: 's1', generationStatus: 'generating' },
    { serverId: 's2', generationStatus: null },
  ],
  userPetOverrides: {
    s1: { referenceSelection: null },
    s2: { referenceSelection: { photoSetSignature: 'abc' } },
  },
  activePetId: 's2',
};

describe('the account generation sweep', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reads the server status from the cached record and the selection from the override', () => {
    const view = viewOf([
      { id: 'local', name: 'Local', species: 'cat', generatedImagePaths: ['/a/01-curled.png'] },
      { id: 's1', serverId: 's1', source: 'user', species: 'dog' },
      { id: 's2', serverId: 's2', source: 'adopted' },
    ]);
    const pets = sweepPetsOf(view, CACHE);
    // id, server id, species, adopted, reference selection, server generation status
    expect(
      pets.map((pet) => [
        pet.id,
        pet.serverId,
        pet.species,
        pet.isAdopted,
        pet.hasReferenceSelection,
        pet.serverGenerationStatus,
      ]),
    ).toEqual([
      ['local', null, 'cat', false, false, null],
      ['s1', 's1', 'dog', false, false, 'generating'],
      ['s2', 's2', null, true, true, null],
    ]);
    expect(pets[0].generatedImagePaths).toEqual(['/a/01-curled.png']);
    // Without a loaded cache, no pet has a server status or a selection.
    const withoutCache = sweepPetsOf(view, null);
    expect(withoutCache.map((pet) => [pet.hasReferenceSelection, pet.serverGenerationStatus])).toEqual(
      [
        [false, null],
        [false, null],
        [false, null],
      ],
    );
  });

  it('hands the sweep the shell\'s current pets, configurations, notices and reconciliation', async () => {
    const hub = new ResourceHub();
    let view = viewOf([{ id: 's1', serverId: 's1', source: 'user', species: 'cat' }], 's1');
    const catConfig = { species: 'cat' } as ActiveResourceConfig;
    const applied: PetMutationResult[] = [];
    const rechecked: string[] = [];
    const reconciled: PetMutationResult = { accountUid: 'u1', settings: {}, userPetCache: null };
    const reconcile = vi.fn(async () => reconciled);
    let deps: SweepDeps | null = null;
    const stop = vi.fn();
    const sweep = startAccountGenerationSweep({
      uid: 'u1',
      view: () => view,
      cache: () => CACHE,
      configFor: (species) => (species === 'cat' ? catConfig : null),
      recheckConfig: (species) => rechecked.push(species),
      apply: (result) => applied.push(result),
      send: vi.fn() as never,
      hub,
      reconcile,
      start: (given) => {
        deps = given;
        return { requestPet: vi.fn(), stop };
      },
    });
    const given = deps as unknown as SweepDeps;

    expect(given.accountUid()).toBe('u1');
    expect(given.foreground()).toEqual({ setUp: null, selected: null, active: 's1' });
    expect(given.configFor('cat')).toBe(catConfig);
    expect(given.configFor('dog')).toBeNull();
    expect(given.configFor('hamster')).toBeNull();
    given.recheckConfig?.('dog');
    given.recheckConfig?.('hamster');
    expect(rechecked).toEqual(['dog']);

    // The list is read afresh on every call.
    view = viewOf([{ id: 's3', serverId: 's3', source: 'adopted', species: 'dog' }]);
    expect(given.pets().map((pet) => pet.id)).toEqual(['s3']);
    expect(given.foreground().active).toBeNull();

    await given.reconcileObservedPetAssets('s3', new AbortController().signal);
    expect(reconcile).toHaveBeenCalledWith('s3', [], [], expect.objectContaining({ accountUid: 'u1' }));
    expect(applied).toEqual([reconciled]);
    const aborted = new AbortController();
    aborted.abort();
    await given.reconcileObservedPetAssets('s3', aborted.signal);
    expect(applied).toHaveLength(1);

    // Generation notices of this account reach the sweep; other resources and accounts do not.
    const notices: string[] = [];
    const unsubscribe = given.subscribeNotices((petId) => notices.push(petId));
    hub.invalidate(resourceKey('u1', 'generations', 's3'));
    hub.invalidate(resourceKey('u1', 'skills', 's3'));
    hub.invalidate(resourceKey('u2', 'generations', 's9'));
    unsubscribe();
    hub.invalidate(resourceKey('u1', 'generations', 's4'));
    expect(notices).toEqual(['s3']);

    sweep.stop();
    expect(stop).toHaveBeenCalledOnce();
  });
});
