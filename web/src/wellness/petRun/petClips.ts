// The active pet's cached clips by slot: the published files its profile lists.
import { cachedMediaAddress } from '../../pet-assets';
import { slotOfPath } from '../../pet-assets/resource-config/media';
import type { CachedClip } from '../mediaReadiness';
import type { ClipAddress } from './petPlayback';

export function publishedClips(videoPaths: readonly string[]): Map<string, CachedClip> {
  const clips = new Map<string, CachedClip>();
  for (const path of videoPaths) {
    if (path.trim() !== '') {
      clips.set(slotOfPath(path), { status: 'ready', path });
    }
  }
  return clips;
}

// Page addresses of the clips at the pet's latest video revision.
export function clipAddresses(clips: ReadonlyMap<string, CachedClip>, revision: number): ClipAddress {
  return (slot) => {
    const path = clips.get(slot)?.path;
    return path === undefined || path === null ? null : cachedMediaAddress(path, revision);
  };
}
