import { describe, expect, it } from 'vitest';

import {
  type AdoptionCatalog,
  adoptionCatalogSchema,
  builtInCatalog,
  type CatalogSource,
  type Companion,
  companionArtworkUrl,
  companionSchema,
  companionsBaseline,
  namingModeOf,
  nothingLeftToAdopt,
  placeCompanions,
  SCENE_LAYERS,
  visibleLayers,
} from './catalog';

const [papi, bean, mochi] = builtInCatalog().companions as [Companion, Companion, Companion];

describe('companion receipt check', () => {
  const valid = { ...papi, extra: 'ignored' };

  it('accepts a full entry and drops unknown fields', () => {
    const parsed = companionSchema.parse(valid);
    expect(parsed).not.toHaveProperty('extra');
    expect(namingModeOf(parsed)).toBe('customizable');
    expect(namingModeOf({ ...parsed, adoptionPolicy: { namingMode: 'fixed' } })).toBe('fixed');
  });

  it.each([
    ['an empty id', { id: '' }],
    ['a negative scene slot', { sceneSlot: -1 }],
    ['a fractional scene slot', { sceneSlot: 1.5 }],
    ['an empty name', { name: '' }],
    ['an empty gender', { gender: '' }],
    ['an age above 50', { ageYears: 51 }],
    ['an empty story', { story: '' }],
    ['another species', { species: 'bird' }],
    ['an empty standing pose', { standingPoseUrl: '' }],
    ['an unknown generation status', { generationStatus: 'done' }],
    ['an unknown status', { status: 'live' }],
    ['an unknown naming mode', { adoptionPolicy: { namingMode: 'free' } }],
  ])('refuses %s', (_, change) => {
    expect(companionSchema.safeParse({ ...valid, ...change }).success).toBe(false);
  });

  it('accepts a null standing pose, and a catalog without viewer reads as nothing adopted', () => {
    expect(companionSchema.safeParse({ ...valid, standingPoseUrl: null }).success).toBe(true);
    expect(adoptionCatalogSchema.parse({ companions: [] }).viewer.adoptedCompanionIds).toEqual([]);
    expect(adoptionCatalogSchema.parse({ companions: [], viewer: {} }).viewer).toEqual({
      adoptedCompanionIds: [],
    });
  });
});

describe('built-in catalog', () => {
  it('holds twenty published companions in scene order that pass the receipt check', () => {
    const { companions } = builtInCatalog();
    expect(companions).toHaveLength(20);
    expect(companions.map((c) => c.sceneSlot)).toEqual([...Array(20).keys()]);
    expect(new Set(companions.map((c) => c.id)).size).toBe(20);
    for (const companion of companions) {
      expect(companionSchema.parse(companion)).toEqual(companion);
      expect(companion.standingPoseUrl).toBe(`companions/${companion.id}/standing.png`);
    }
  });

  it('keeps the table rows as written', () => {
    const { companions } = builtInCatalog();
    expect(papi).toMatchObject({ id: '0440456d-7e77-4441-8afb-9d45a9bcc141', name: 'Papi', nickname: 'Grandpapa', age: '6 years' });
    expect(companions[7]).toMatchObject({ name: 'Poppy', breed: 'Corgi', gender: 'girl', ageYears: 1, age: '1 year' });
    expect(companions[19]).toMatchObject({ id: '4ace9341-f97f-49fd-a205-9d8b9bde1b58', name: 'Bagel', species: 'dog' });
    expect(companions[9]?.story).toContain('she just wang to give you');
  });

  it('is empty for staging, and the baseline setting refuses other values', () => {
    expect(builtInCatalog('staging').companions).toEqual([]);
    expect(companionsBaseline(undefined)).toBe('prod');
    expect(companionsBaseline('')).toBe('prod');
    expect(companionsBaseline('staging')).toBe('staging');
    expect(() => companionsBaseline('dev')).toThrow(
      'VITE_COMPANIONS_BASELINE_ENV must be "prod" or "staging"; got "dev".',
    );
  });

  it('points artwork at the packaged onboarding folder', () => {
    expect(companionArtworkUrl(bean.id)).toBe(
      `corvel-assets://localhost/onboarding/companions/${bean.id}.svg`,
    );
  });
});

describe('scene placement', () => {
  it('places the first companion of a slot and none past slot 20', () => {
    const twin = { ...mochi, id: 'twin', sceneSlot: bean.sceneSlot };
    const far = { ...mochi, id: 'far', sceneSlot: 21 };
    const last = { ...mochi, id: 'last', sceneSlot: 20 };
    expect(placeCompanions([papi, bean, twin, far, last]).map((c) => c.id)).toEqual([
      papi.id,
      bean.id,
      'last',
    ]);
  });

  it('has nineteen layers over 21 slots, two of them shared', () => {
    expect(SCENE_LAYERS).toHaveLength(19);
    expect(SCENE_LAYERS.flat().sort((a, b) => a - b)).toEqual([...Array(21).keys()]);
    expect(SCENE_LAYERS).toContainEqual([5, 9]);
    expect(SCENE_LAYERS).toContainEqual([7, 16]);
  });

  it('draws a shared layer when either of its slots is placed', () => {
    const at = (slot: number) => ({ ...papi, id: `c${slot}`, sceneSlot: slot });
    expect(visibleLayers([at(9)])).toEqual([[5, 9]]);
    expect(visibleLayers([at(16), at(0)])).toEqual([[0], [7, 16]]);
    expect(visibleLayers([])).toEqual([]);
  });
});

describe('nothing left to adopt', () => {
  const live = { companions: [papi, bean], viewer: { adoptedCompanionIds: [papi.id] } };

  it.each<[string, AdoptionCatalog, CatalogSource, string[], boolean]>([
    ['live, owned through the catalog and the account', live, 'trusted', [bean.id], true],
    ['live, one still free', live, 'trusted', [], false],
    ['built-in ignores the catalog viewer list', { ...live, viewer: { adoptedCompanionIds: [papi.id, bean.id] } }, 'fallback', [], false],
    ['built-in, all owned by the account', { companions: [papi, bean], viewer: { adoptedCompanionIds: [] } }, 'fallback', [papi.id, bean.id], true],
    ['unplaced companions do not count', { companions: [papi, { ...bean, sceneSlot: 30 }], viewer: { adoptedCompanionIds: [] } }, 'trusted', [papi.id], true],
  ])('%s', (_, catalog, source, owned, expected) => {
    expect(nothingLeftToAdopt(catalog, source, owned)).toBe(expected);
  });
});
