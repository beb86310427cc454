import { type HTMLAttributes, useEffect, useRef } from 'react';

import { afterFrames } from './afterFrames';

// The pointer and key handlers of a pet the user can touch.
export type PetVideoInteraction = Pick<
  HTMLAttributes<HTMLVideoElement>,
  'onPointerDown' | 'onPointerMove' | 'onPointerUp' | 'onPointerCancel' | 'onClick' | 'onKeyDown'
>;

export interface PetVideoProps {
  // The file's address on the local file scheme.
  readonly src: string;
  readonly slot?: string;
  readonly className?: string;
  // 'decoded' once the first frame is loaded, 'presented' once a frame reached the screen.
  // Mount it with a key per source so each source reports afresh.
  readonly onDrawn: (stage: 'decoded' | 'presented') => void;
  // The file could not be loaded or played.
  readonly onFailed: () => void;
  // A pet the user can touch is a button with this name; without, the video is decoration.
  readonly interaction?: PetVideoInteraction;
  readonly label?: string;
}

// A pet's video (VP9 with alpha), looped and silent; where the video is transparent the
// desktop shows through. The pet window and the reminder card both draw their pet with it.
export function PetVideo({
  src,
  slot,
  className = 'pet-control pet-media',
  onDrawn,
  onFailed,
  interaction,
  label,
}: PetVideoProps) {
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

  const touchable =
    interaction === undefined
      ? { 'aria-hidden': true }
      : { role: 'button', tabIndex: 0, 'aria-label': label, ...interaction };
  return (
    <video
      ref={ref}
      className={className}
      src={src}
      // Lets the page read its own frames back; the file scheme answers such requests.
      crossOrigin="anonymous"
      autoPlay
      loop
      muted
      playsInline
      disablePictureInPicture
      preload="auto"
      data-pet-media="video"
      data-slot={slot}
      {...touchable}
    />
  );
}
