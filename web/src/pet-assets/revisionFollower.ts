// Follows the cache's publications so that a republished file is fetched again: per pet, the
// highest image and video revision published for the signed-in account.
import { checkPayload, convertFileSrc, listen, type UnlistenFn } from '../frame/bridge';
import { readPetAssetCacheRevisions } from './readiness';
import { type PublicationRecord, publicationRecord } from './schemas';

export const CACHE_UPDATED_EVENT = 'pet-assets://cache-updated';
export const REVISION_POLL_MS = 5000;

export interface RevisionMaps {
  readonly images: ReadonlyMap<string, number>;
  readonly videos: ReadonlyMap<string, number>;
}

export interface RevisionFollowerOptions {
  // The signed-in account's uid, or null; read for every record.
  currentUid: () => string | null;
  onChange?: (maps: RevisionMaps) => void;
  readRevisions?: () => Promise<PublicationRecord[]>;
  listenForUpdates?: (handler: (payload: unknown) => void) => Promise<UnlistenFn>;
}

export interface RevisionFollower {
  readonly maps: RevisionMaps;
  // Takes one record; true when it raised a map.
  accept(record: PublicationRecord): boolean;
  stop(): void;
}

function listenToCacheUpdates(handler: (payload: unknown) => void): Promise<UnlistenFn> {
  return listen(CACHE_UPDATED_EVENT, (record) => handler(record.payload));
}

// The maps only grow and live as long as the window: a sign-out keeps them, but records of
// another account never count.
export function startPetAssetRevisionFollower(options: RevisionFollowerOptions): RevisionFollower {
  const images = new Map<string, number>();
  const videos = new Map<string, number>();
  const readRevisions = options.readRevisions ?? readPetAssetCacheRevisions;
  const listenForUpdates = options.listenForUpdates ?? listenToCacheUpdates;
  let stopped = false;
  let release: UnlistenFn | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const maps: RevisionMaps = { images, videos };

  const raise = (record: PublicationRecord): boolean => {
    if (record.accountUid !== options.currentUid()) {
      return false;
    }
    const map = record.kind === 'pose_image' ? images : videos;
    if ((map.get(record.petId) ?? 0) >= record.revision) {
      return false;
    }
    map.set(record.petId, record.revision);
    return true;
  };

  const accept = (record: PublicationRecord): boolean => {
    const raised = raise(record);
    if (raised) {
      options.onChange?.(maps);
    }
    return raised;
  };

  const poll = async () => {
    timer = null;
    try {
      const records = await readRevisions();
      if (stopped) {
        return;
      }
      let raised = false;
      for (const record of records) {
        raised = raise(record) || raised;
      }
      if (raised) {
        options.onChange?.(maps);
      }
    } catch (error) {
      console.warn('[pets] failed to read cache revisions', error);
    }
    if (!stopped) {
      timer = setTimeout(() => void poll(), REVISION_POLL_MS);
    }
  };

  listenForUpdates((payload) => {
    if (stopped) {
      return;
    }
    const record = checkPayload(
      publicationRecord,
      payload,
      '[pets] ignored invalid cache-updated payload',
    );
    if (record !== undefined) {
      accept(record);
    }
  }).then(
    (unlisten) => {
      if (stopped) {
        void unlisten();
        return;
      }
      release = unlisten;
      void poll();
    },
    (error: unknown) => {
      console.warn('[pets] failed to listen for cache updates', error);
    },
  );

  return {
    maps,
    accept,
    stop() {
      stopped = true;
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      if (release !== null) {
        void release();
        release = null;
      }
    },
  };
}

// The version handed to a pet's media: 0 when nothing was published for it.
export function assetRefreshVersion(map: ReadonlyMap<string, number>, petId: string | null): number {
  return petId === null ? 0 : (map.get(petId) ?? 0);
}

// The webview's address of a cached file; a version above 0 makes a republished file a new
// address, so the webview fetches it again.
export function cachedMediaAddress(path: string, assetRefreshVersion: number): string {
  const address = convertFileSrc(path);
  return assetRefreshVersion > 0
    ? `${address}?pet_asset_revision=${assetRefreshVersion}`
    : address;
}
