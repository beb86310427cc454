// The clips of a break as the page loads them, and the cache slot each came from.
import { cachedMediaAddress } from '../../pet-assets/revisionFollower';

export function activitySources(videoPaths: readonly string[], assetRevision: number): string[] {
  return videoPaths.map((path) => cachedMediaAddress(path, assetRevision));
}

// A clip's slot is its file's stem: ".../30-tr-sit-to-stretch.mp4" → "30-tr-sit-to-stretch".
export function clipSlot(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? path;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
