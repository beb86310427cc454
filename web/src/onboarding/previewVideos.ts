// A companion's preview videos as the adoption panel plays them: a video that is only a
// download address is keyed into a local movie first (once per companion and slot on disk; once
// per page here), all of them at the same time. A video that cannot be had is left out.
import type { Companion } from './catalog';

export const CACHE_COMPANION_VIDEO = 'cache_companion_video';

export interface PreviewVideo {
  // The movie's local path, or the address to play as it is.
  readonly source: string;
  readonly local: boolean;
}

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const DOWNLOAD = /^https?:\/\//i;

// The companion's videos in catalog order: the slotted list, else the plain list.
function videoUrls(companion: Pick<Companion, 'videos' | 'videoUrls'>): string[] {
  if (companion.videos !== undefined && companion.videos.length > 0) {
    return companion.videos.map((video) => video.url);
  }
  return companion.videoUrls ?? [];
}

// "01-transition" for the first video, "02-transition" for the second, …
export function previewSlot(position: number): string {
  return `0${position}-transition`;
}

export async function loadPreviewVideos(
  companion: Pick<Companion, 'id' | 'videos' | 'videoUrls'>,
  invoke: Invoke,
): Promise<PreviewVideo[]> {
  const loaded = await Promise.all(
    videoUrls(companion).map(async (url, index): Promise<PreviewVideo | null> => {
      const address = url.trim();
      if (address === '') {
        return null;
      }
      if (!DOWNLOAD.test(address)) {
        return { source: address, local: false };
      }
      try {
        const path = await invoke(CACHE_COMPANION_VIDEO, {
          companionId: companion.id,
          slot: previewSlot(index + 1),
          url: address,
        });
        return typeof path === 'string' && path.trim() !== '' ? { source: path, local: true } : null;
      } catch (error) {
        console.warn(`[onboarding] companion ${companion.id} preview video ${index + 1} unavailable`, error);
        return null;
      }
    }),
  );
  return loaded.filter((video): video is PreviewVideo => video !== null);
}

// One load per companion for the page's life; a companion whose videos change loads again.
const loads = new Map<string, Promise<PreviewVideo[]>>();

export function previewVideosOf(
  companion: Pick<Companion, 'id' | 'videos' | 'videoUrls'>,
  invoke: Invoke,
): Promise<PreviewVideo[]> {
  const key = `${companion.id}|${videoUrls(companion).join('\n')}`;
  let load = loads.get(key);
  if (load === undefined) {
    load = loadPreviewVideos(companion, invoke);
    loads.set(key, load);
  }
  return load;
}

export function forgetPreviewVideos(): void {
  loads.clear();
}
