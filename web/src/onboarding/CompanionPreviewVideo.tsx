// The companion's first playable preview video in its panel, looping; nothing while the videos
// load or when the companion has none.
import { useEffect, useRef, useState } from 'react';

import { convertFileSrc, invoke } from '../frame/bridge';
import { LoopingVideoView } from '../frame/media/LoopingVideoView';
import type { Companion } from './catalog';
import { type PreviewVideo, previewVideosOf } from './previewVideos';

export interface CompanionPreviewVideoProps {
  readonly companion: Pick<Companion, 'id' | 'videos' | 'videoUrls'>;
}

export default function CompanionPreviewVideo({ companion }: CompanionPreviewVideoProps) {
  const [videos, setVideos] = useState<{ id: string; list: PreviewVideo[] } | null>(null);
  // Videos that would not play are skipped for the next one.
  const [skipped, setSkipped] = useState(0);
  const latest = useRef(companion);
  latest.current = companion;
  // The panel is drawn again for every pointer move: the videos count, not the object.
  const key = JSON.stringify([companion.id, companion.videos ?? null, companion.videoUrls ?? null]);
  useEffect(() => {
    let current = true;
    const shown = latest.current;
    setSkipped(0);
    void previewVideosOf(shown, (command, args) => invoke<unknown>(command, args)).then(
      (list) => current && setVideos({ id: shown.id, list }),
    );
    return () => {
      current = false;
    };
  }, [key]);
  const list = videos !== null && videos.id === companion.id ? videos.list : [];
  const video = list[skipped];
  if (video === undefined) {
    return null;
  }
  return (
    <LoopingVideoView
      key={`${companion.id}|${skipped}`}
      className="companion-panel__video"
      source={video.local ? convertFileSrc(video.source) : video.source}
      onFailure={() => setSkipped((count) => count + 1)}
    />
  );
}
