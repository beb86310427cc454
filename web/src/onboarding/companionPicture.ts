// Where a companion's standing picture comes from: the catalogue names it (an address, or a
// file of the packaged resources); our own drawing stands in for a built-in companion when it
// cannot be loaded. The same source is what the certificate's portrait analysis measures.
import { convertFileSrc, invoke } from '../frame/bridge';
import {
  type Companion,
  companionArtworkUrl,
  type CompanionsBaseline,
  companionsResourceDir,
  isBuiltInCompanion,
} from './catalog';

export type PictureSource =
  | { readonly kind: 'packaged'; readonly path: string }
  | { readonly kind: 'address'; readonly url: string };

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function pictureSourceOf(
  companion: Pick<Companion, 'standingPoseUrl'>,
): PictureSource | null {
  const named = companion.standingPoseUrl?.trim() ?? '';
  if (named === '') {
    return null;
  }
  return SCHEME.test(named)
    ? { kind: 'address', url: named }
    : { kind: 'packaged', path: named.replace(/^\/+/, '') };
}

// The page's address of a packaged file, through the resource folder's path on disk.
export type ResolveResource = (path: string) => Promise<string>;

export const resolveResource: ResolveResource = (path) =>
  invoke<string>('plugin:path|resolve_directory', { directory: 'Resource', path });

// The address the page loads the live picture from; rejects when a packaged path cannot be
// resolved.
export async function livePictureUrl(
  source: PictureSource,
  resolve: ResolveResource = resolveResource,
): Promise<string> {
  return source.kind === 'address' ? source.url : convertFileSrc(await resolve(source.path));
}

// What is drawn when the live picture cannot be loaded: our drawing of a built-in companion;
// nothing for any other.
export function fallbackPictureUrl(companionId: string): string | null {
  return isBuiltInCompanion(companionId) ? companionArtworkUrl(companionId) : null;
}

export interface PortraitPlacement {
  readonly scale: number;
  readonly translateXPercent: number;
  readonly translateYPercent: number;
}

// The analysis command's arguments: the packaged portrait by its resource folder, else the
// address; null when the companion names no picture.
export function portraitAnalysisArgs(
  companion: Pick<Companion, 'id' | 'standingPoseUrl'>,
  baseline: CompanionsBaseline = 'prod',
): Record<string, string> | null {
  const source = pictureSourceOf(companion);
  if (source === null) {
    return null;
  }
  return source.kind === 'packaged'
    ? { companionId: companion.id, resourceDir: companionsResourceDir(baseline) }
    : { companionId: companion.id, url: source.url };
}

// Scales the picture from its top-left corner and shifts it by the two percentages of its own
// size, which brings the figure's head to the middle of its frame.
export function placementStyle(placement: PortraitPlacement): {
  transformOrigin: string;
  transform: string;
} {
  const { scale, translateXPercent, translateYPercent } = placement;
  return {
    transformOrigin: '0 0',
    transform: `translate(${translateXPercent}%, ${translateYPercent}%) scale(${scale})`,
  };
}
