// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { domSurfaceHost } from './domSurfaces';
import { MediaError } from './surfaces';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('dom video surfaces', () => {
  it('names a clip that fails to decode by the address it was bound with', async () => {
    const container = document.createElement('div');
    document.body.appendChild(container);
    const surface = domSurfaceHost(container).fresh(0);
    // The element resolves the address (the space becomes %20); the player looks the clip up by
    // the address it gave.
    const bound = 'zorlan-file://localhost/pets/mochi/38 drink.mov?pet_asset_revision=2';
    surface.bind(bound);
    const decoding = surface.decodeFirstFrame();
    container.querySelector('video')?.dispatchEvent(new Event('error'));
    const error = await decoding.catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(MediaError);
    expect((error as MediaError).src).toBe(bound);
  });
});
