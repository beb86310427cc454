// A companion's standing picture: the live one the catalogue names, else our own drawing of a
// built-in companion, else nothing. A placement applies to the live picture only, since it was
// measured on that one.
import { type CSSProperties, useEffect, useState } from 'react';

import type { Companion } from './catalog';
import {
  fallbackPictureUrl,
  livePictureUrl,
  pictureSourceOf,
  placementStyle,
  type PortraitPlacement,
  type ResolveResource,
} from './companionPicture';

export interface CompanionPictureProps {
  companion: Pick<Companion, 'id' | 'standingPoseUrl'>;
  className?: string;
  placement?: PortraitPlacement | null;
  resolve?: ResolveResource;
}

type Shown = { key: string; url: string | null; live: boolean };

export default function CompanionPicture({
  companion,
  className,
  placement = null,
  resolve,
}: CompanionPictureProps) {
  const { id, standingPoseUrl } = companion;
  const key = `${id}|${standingPoseUrl}`;
  const [shown, setShown] = useState<Shown | null>(null);
  const fallback: Shown = { key, url: fallbackPictureUrl(id), live: false };

  useEffect(() => {
    const source = pictureSourceOf({ standingPoseUrl });
    if (source === null) {
      setShown(fallback);
      return undefined;
    }
    let current = true;
    livePictureUrl(source, resolve).then(
      (url) => current && setShown({ key, url, live: true }),
      () => current && setShown(fallback),
    );
    return () => {
      current = false;
    };
  }, [key]);

  const picture = shown !== null && shown.key === key ? shown : null;
  if (picture === null || picture.url === null) {
    return null;
  }
  const style: CSSProperties | undefined =
    picture.live && placement !== null ? placementStyle(placement) : undefined;
  return (
    <img
      key={picture.url}
      className={className}
      src={picture.url}
      alt=""
      draggable={false}
      data-picture={picture.live ? 'live' : 'ours'}
      data-placed={style !== undefined || undefined}
      style={style}
      onError={() => {
        if (picture.live) {
          setShown(fallback);
        } else {
          setShown({ key, url: null, live: false });
        }
      }}
    />
  );
}
