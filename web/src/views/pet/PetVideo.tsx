import { useEffect, useRef } from 'react';

import { afterFrames } from './afterFrames';
import type { DrawnStage } from './rendererReadiness';
import type { PetInteraction } from './usePetInteraction';

export interface PetVideoProps {
  // The file's address on the local file scheme.
  readonly src: string;
  readonly slot: string;
  readonly label: string;
  // 'decoded' once the first frame is loaded, 'presented' once a frame reached the screen.
  // Mount it with a key per source so each source reports afresh.
  readonly onDrawn: (stage: Exclude<DrawnStage, 'none'>) => void;
  // The file could not be loaded or played.
  readonly onFailed: () => void;
  readonly interaction: PetInteraction;
}

// The pet's own video (VP9 with alpha), looped and silent over the square stage; where the
// video is transparent the desktop shows through.
export function PetVideo({ src, slot, label, onDrawn, onFailed, interaction }: PetVideoProps) {
  const ref = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    const video = ref.current;
    if (video === null) {
      return undefined;
    }
    let decoded = false;
    let shown = false;
    let presented = false;
    let cancelFrames: (() => void) | null = null;
    // Presented only after decoded: the native side takes the stages in that order.
    const present = () => {
      if (decoded && shown && !presented) {
        presented = true;
        onDrawn('presented');
      }
    };
    const frameShown = () => {
      shown = true;
      present();
    };
    const loaded = () => {
      if (!decoded) {
        decoded = true;
        onDrawn('decoded');
        present();
      }
    };

    // The engine says when a frame went to the compositor; without that, two animation frames
    // after playback started stand in for it.
    const frameCallbacks = typeof video.requestVideoFrameCallback === 'function';
    const frameRequest = frameCallbacks ? video.requestVideoFrameCallback(frameShown) : 0;
    const playing = () => {
      if (!frameCallbacks && cancelFrames === null) {
        cancelFrames = afterFrames(2, frameShown);
      }
    };

    video.addEventListener('loadeddata', loaded);
    video.addEventListener('playing', playing);
    video.addEventListener('error', onFailed);
    // The first frame or the failure may have come before this effect ran.
    if (video.error) {
      onFailed();
    } else if (video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA) {
      loaded();
    }
    return () => {
      video.removeEventListener('loadeddata', loaded);
      video.removeEventListener('playing', playing);
      video.removeEventListener('error', onFailed);
      if (frameCallbacks) {
        video.cancelVideoFrameCallback(frameRequest);
      }
      cancelFrames?.();
    };
  }, [onDrawn, onFailed]);

  return (
    <video
      ref={ref}
      className="pet-control pet-media"
      src={src}
      // Lets the page read its own frames back; the file scheme answers such requests.
      crossOrigin="anonymous"
      autoPlay
      loop
      muted
      playsInline
      disablePictureInPicture
      preload="auto"
      role="button"
      tabIndex={0}
      aria-label={label}
      data-pet-media="video"
      data-slot={slot}
      {...interaction}
    />
  );
}
