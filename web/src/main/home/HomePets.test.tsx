// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import HomePets, { homePets } from './HomePets';
import { normalizeSettingsView } from '../settingsView';

const ARTWORK = 'corvel-assets://localhost/onboarding/companions/papi.svg';

describe('the home pets and their portraits', () => {
  afterEach(cleanup);

  it('offers each pet the pictures the page may load, best first', () => {
    const view = normalizeSettingsView({
      pets: [
        {
          id: 'p1',
          name: 'Mochi',
          sourcePhotoPaths: ['/data/pets/p1/avatar.jpg', '/data/pets/p1/side.jpg'],
          generatedImagePaths: ['/data/pets/p1/01-front-stand.png'],
        },
        { id: 'p2', name: 'Papi', serverId: 's2', source: 'adopted', companionId: 'papi' },
        { id: 'p3', name: 'Nori', sourcePhotoPaths: ['relative/photo.jpg'] },
      ],
    });
    const pets = homePets(view, [
      // The moved-in companion's record names its packaged picture.
      { serverId: 's2', name: 'Papi', displayImageUrl: 'corvel-assets://localhost/papi-pose.png' },
      // A plain http picture is one the page's policy refuses, so the artwork is the choice.
      {
        serverId: 's4',
        name: 'Bean',
        source: 'adopted',
        companionId: 'papi',
        displayImageUrl: 'http://127.0.0.1:8080/bean.png',
      },
      { serverId: 's5', name: 'Tofu', displayImageUrl: null },
    ]);
    expect(pets.map((pet) => [pet.name, pet.portraits])).toEqual([
      [
        'Mochi',
        [
          `asset://localhost/${encodeURIComponent('/data/pets/p1/avatar.jpg')}`,
          `asset://localhost/${encodeURIComponent('/data/pets/p1/01-front-stand.png')}`,
        ],
      ],
      ['Papi', ['corvel-assets://localhost/papi-pose.png', ARTWORK]],
      ['Nori', []],
      ['Bean', [ARTWORK]],
      ['Tofu', []],
    ]);
  });

  it("gives a pet's generated picture a new address with each image publication", () => {
    const view = normalizeSettingsView({
      pets: [
        {
          id: 'p1',
          name: 'Mochi',
          sourcePhotoPaths: ['/data/pets/p1/avatar.jpg'],
          generatedImagePaths: ['/data/pets/p1/01-front-stand.png'],
        },
        { id: 'p2', name: 'Nori', generatedImagePaths: ['/data/pets/p2/01-front-stand.png'] },
      ],
    });
    const generated = (id: string) =>
      `asset://localhost/${encodeURIComponent(`/data/pets/${id}/01-front-stand.png`)}`;
    const photo = `asset://localhost/${encodeURIComponent('/data/pets/p1/avatar.jpg')}`;
    const pets = homePets(view, [], { imageRevisions: new Map([['p1', 4]]) });
    expect(pets.map((pet) => pet.portraits)).toEqual([
      // The user's own photo is never republished.
      [photo, `${generated('p1')}?pet_asset_revision=4`],
      [generated('p2')],
    ]);
  });

  it('shows a decorative portrait, the next when one fails, then the letter', () => {
    render(
      <HomePets
        pets={[
          {
            id: 'p1',
            serverId: null,
            switchable: false,
            name: 'mochi',
            species: null,
            badge: null,
            portraits: ['asset://localhost/a.png', ARTWORK],
          },
        ]}
        activePetId="p1"
        loading={false}
        onAddPet={() => {}}
      />,
    );
    const item = screen.getByRole('listitem');
    const portrait = () => item.querySelector('img');
    expect(portrait()?.getAttribute('src')).toBe('asset://localhost/a.png');
    expect(portrait()?.getAttribute('alt')).toBe('');
    expect(item.textContent).toBe('mochiActive');

    fireEvent.error(portrait() as HTMLImageElement);
    expect(portrait()?.getAttribute('src')).toBe(ARTWORK);

    fireEvent.error(portrait() as HTMLImageElement);
    expect(portrait()).toBeNull();
    expect(item.textContent).toBe('MmochiActive');
  });
});
