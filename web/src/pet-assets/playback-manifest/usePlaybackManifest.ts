// The pet window's playback manifest for its pet's species, in the runtime's form. A change of
// species starts over with the new species.
import { useEffect, useState } from 'react';

import type { Species } from '../resource-config/schema';
import { type ManifestState, startPlaybackManifestFollower } from './follower';
import { type ConvertManifest, type PlaybackRuntime, toPlaybackRuntime } from './runtimeForm';

const NO_MANIFEST = { record: null, runtime: null } as const;

export function usePlaybackManifest<R = PlaybackRuntime>(
  species: Species | null,
  convert: ConvertManifest<R> = toPlaybackRuntime as unknown as ConvertManifest<R>,
): ManifestState<R> {
  const [state, setState] = useState<{ species: Species | null; manifest: ManifestState<R> }>({
    species: null,
    manifest: NO_MANIFEST,
  });
  useEffect(() => {
    if (species === null) {
      return undefined;
    }
    let live = true;
    const follower = startPlaybackManifestFollower({
      species,
      convert,
      onState: (manifest) => {
        if (live) {
          setState({ species, manifest });
        }
      },
    });
    return () => {
      live = false;
      follower.stop();
    };
  }, [species, convert]);
  return state.species === species ? state.manifest : NO_MANIFEST;
}
