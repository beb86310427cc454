// The pictures the home can show for a pet, best first; the page tries the next when one does
// not load, and draws the name's first letter when none does.
import { companionArtworkUrl } from '../onboarding';
import { cachedMediaAddress } from '../pet-assets/revisionFollower';

export interface PortraitSources {
  source?: string;
  companionId?: string | null;
  // The picture the back end names for the pet (an adopted companion's packaged picture).
  displayImageUrl?: string | null;
  // Local files: the user's photos (the first is the avatar) and the generated poses.
  sourcePhotoPaths?: readonly string[];
  generatedImagePaths?: readonly string[];
}

// The schemes the page's content-security policy lets an image come from; anything else (a
// plain http address, a bare path) would only be refused.
const IMAGE_SCHEMES = new Set(['zorlan:', 'corvel-assets:', 'asset:', 'blob:', 'data:', 'https:']);

export function isLoadableImageUrl(url: string): boolean {
  try {
    return IMAGE_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

function localFile(path: string | undefined, revision = 0): string | null {
  const trimmed = path?.trim() ?? '';
  return trimmed.startsWith('/') ? cachedMediaAddress(trimmed, revision) : null;
}

// `imageRevision`: the pet's latest image publication, so a republished pose is fetched again.
export function portraitUrls(pet: PortraitSources, imageRevision = 0): string[] {
  const displayImage = pet.displayImageUrl?.trim() ?? '';
  const companionId = pet.companionId?.trim() ?? '';
  const candidates = [
    localFile(pet.sourcePhotoPaths?.[0]),
    isLoadableImageUrl(displayImage) ? displayImage : null,
    pet.source === 'adopted' && companionId !== '' ? companionArtworkUrl(companionId) : null,
    localFile(pet.generatedImagePaths?.[0], imageRevision),
  ];
  return [...new Set(candidates.filter((url): url is string => url !== null))];
}
