// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import AdoptionCertificate from './AdoptionCertificate';
import AdoptionScene from './AdoptionScene';
import { builtInCatalog, type Companion, companionArtworkUrl } from './catalog';
import CompanionPicture from './CompanionPicture';
import { placementStyle, portraitAnalysisArgs } from './companionPicture';
import { forgetPortraitPlacements } from './portraitPlacement';
import { sceneDrawing } from './sceneLayers';

const [papi, bean] = builtInCatalog().companions as [Companion, Companion];
const LIVE_URL = 'https://files.example/companions/nori/standing.png';
// A companion the back end adds: not one we drew.
const nori: Companion = {
  ...bean,
  id: 'nori-0001',
  sceneSlot: 20,
  name: 'Nori',
  standingPoseUrl: LIVE_URL,
};
const PLACEMENT = {
  scale: 1.8518518518518516,
  translateXPercent: -42.59,
  translateYPercent: -22.04,
};

const settle = () => act(async () => {});
const picture = (container: HTMLElement) => container.querySelector('img');
const failToLoad = async (image: HTMLImageElement) => {
  fireEvent.error(image);
  await settle();
};

let bridge: FakeBridge;
beforeEach(() => {
  bridge = createFakeBridge({ label: 'main' });
  bridge.handle(
    'plugin:path|resolve_directory',
    ({ path }) => `/opt/corvelle/resources/${String(path)}`,
  );
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
  forgetPortraitPlacements();
  vi.restoreAllMocks();
});

describe('where a picture comes from', () => {
  it.each<[string, string | null, Record<string, string> | null]>([
    [
      'a packaged portrait by its resource folder',
      'companions/x/standing.png',
      { companionId: 'x', resourceDir: 'companions' },
    ],
    ['an address as it is', LIVE_URL, { companionId: 'x', url: LIVE_URL }],
    ['no picture: nothing to analyse', null, null],
  ])('%s', (_case, standingPoseUrl, args) => {
    expect(portraitAnalysisArgs({ id: 'x', standingPoseUrl })).toEqual(args);
  });

  it('places from the top-left corner, shifting by percentages of the picture', () => {
    expect(placementStyle({ scale: 2, translateXPercent: -50, translateYPercent: -10.5 })).toEqual({
      transformOrigin: '0 0',
      transform: 'translate(-50%, -10.5%) scale(2)',
    });
  });
});

describe('a companion picture', () => {
  it('loads the live picture a catalogue names, and a packaged one through the resource folder', async () => {
    const { container, rerender } = render(<CompanionPicture companion={nori} />);
    await settle();
    expect(picture(container)?.getAttribute('src')).toBe(LIVE_URL);
    expect(picture(container)?.dataset.picture).toBe('live');

    rerender(<CompanionPicture companion={papi} />);
    await settle();
    expect(bridge.callsTo('plugin:path|resolve_directory')).toEqual([
      { directory: 'Resource', path: `companions/${papi.id}/standing.png` },
    ]);
    expect(picture(container)?.getAttribute('src')).toBe(
      `asset://localhost/${encodeURIComponent(`/opt/corvelle/resources/companions/${papi.id}/standing.png`)}`,
    );
  });

  it('falls back to our drawing of a built-in companion, and to nothing for another', async () => {
    const built = render(<CompanionPicture companion={{ ...papi, standingPoseUrl: LIVE_URL }} />);
    await settle();
    await failToLoad(picture(built.container)!);
    expect(picture(built.container)?.getAttribute('src')).toBe(companionArtworkUrl(papi.id));
    expect(picture(built.container)?.dataset.picture).toBe('ours');
    // Ours failing too leaves the hotspot empty rather than a broken picture.
    await failToLoad(picture(built.container)!);
    expect(picture(built.container)).toBeNull();

    const other = render(<CompanionPicture companion={nori} />);
    await settle();
    await failToLoad(picture(other.container)!);
    expect(picture(other.container)).toBeNull();
  });

  it('applies a placement to the live picture only', async () => {
    const { container } = render(
      <CompanionPicture companion={{ ...papi, standingPoseUrl: LIVE_URL }} placement={PLACEMENT} />,
    );
    await settle();
    expect(picture(container)?.style.transform).toBe(placementStyle(PLACEMENT).transform);
    await failToLoad(picture(container)!);
    expect(picture(container)?.style.transform).toBe('');
  });
});

describe('the adoption scene', () => {
  const at = (companion: Companion, sceneSlot: number) => ({ id: companion.id, sceneSlot });

  it.each<[string, { id: string; sceneSlot: number }[], string[], string[]]>([
    [
      'built-ins in their own slots are drawn by their layers',
      [at(papi, 0), at(bean, 1)],
      ['layer-0', 'layer-1'],
      [],
    ],
    [
      'a new companion on the cushion stands in its hotspot',
      [at(papi, 0), at(nori, 20)],
      ['layer-0', 'layer-20'],
      [nori.id],
    ],
    ['a companion in a slot drawn for another keeps that layer off', [at(nori, 0)], [], [nori.id]],
    ['a built-in moved to another slot stands in its hotspot', [at(papi, 1)], [], [papi.id]],
  ])('%s', (_case, placed, layers, standing) => {
    const drawing = sceneDrawing(placed);
    expect(drawing.layers.map((layer) => layer.id)).toEqual(layers);
    expect([...drawing.standing]).toEqual(standing);
  });

  it("shows a new companion's live picture and asks for its placement when it is chosen", async () => {
    bridge.handle('analyze_certificate_portrait', () => PLACEMENT);
    const props = {
      companions: [papi, nori],
      panelsAvailable: true,
      onSelect: vi.fn(),
      onDeselect: vi.fn(),
      onBack: vi.fn(),
      renderPanel: () => null,
    };
    const { container, rerender } = render(<AdoptionScene {...props} selectedId={null} />);
    await settle();
    const hotspot = screen.getByRole('button', { name: /^Nori,/ });
    expect(hotspot.querySelector('img')?.getAttribute('src')).toBe(LIVE_URL);
    expect(container.querySelectorAll('.adoption-scene__hotspot img')).toHaveLength(1);
    expect(bridge.callsTo('analyze_certificate_portrait')).toEqual([]);

    rerender(<AdoptionScene {...props} selectedId={nori.id} />);
    await settle();
    expect(bridge.callsTo('analyze_certificate_portrait')).toEqual([
      { companionId: nori.id, url: LIVE_URL },
    ]);
  });
});

describe('the certificate portrait', () => {
  const open = (
    companion: Companion,
    analyzePortrait: (args: Record<string, string>) => Promise<unknown>,
  ) =>
    render(
      <AdoptionCertificate
        companion={companion}
        entry="onboarding"
        prepareCertificate={async () => ({
          companionId: companion.id,
          residentId: 'CV-26-AB12CD',
          moveInDate: '2026-12-16',
        })}
        onAdopt={async () => {}}
        onClose={() => {}}
        onHoldChange={() => {}}
        onSignInRequired={() => {}}
        decodePictures={async () => {}}
        analyzePortrait={analyzePortrait}
      />,
    );
  const portrait = (container: HTMLElement) =>
    container.querySelector<HTMLImageElement>('.id-card__portrait img');

  it('places the live portrait as the analysis says', async () => {
    const analyze = vi.fn(async () => PLACEMENT);
    const { container } = open(papi, analyze);
    await settle();
    expect(analyze).toHaveBeenCalledWith({ companionId: papi.id, resourceDir: 'companions' });
    expect(portrait(container)?.dataset.placed).toBe('true');
    expect(portrait(container)?.style.transform).toBe(placementStyle(PLACEMENT).transform);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['a figure that cannot be measured', async () => null],
    ['an answer of another shape', async () => ({ scale: 'big' })],
    [
      'a failed analysis',
      async () => Promise.reject(new Error('Companion portrait URL is not trusted')),
    ],
  ])('draws the portrait unplaced for %s', async (_case, analyze) => {
    const { container } = open(nori, analyze);
    await settle();
    expect(portrait(container)?.getAttribute('src')).toBe(LIVE_URL);
    expect(portrait(container)?.style.transform).toBe('');
  });
});
