// A looping, muted video drawn into a canvas, so a transparent clip composes over anything
// below it. Calls onFailure once when the source cannot be played.
import { useEffect, useRef } from 'react';

export interface LoopingVideoViewProps {
  readonly source: string;
  readonly onFailure?: () => void;
  readonly className?: string;
}

export function LoopingVideoView({ source, onFailure, className }: LoopingVideoViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const failureRef = useRef(onFailure);
  failureRef.current = onFailure;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (canvas === null) {
      return undefined;
    }
    const video = document.createElement('video');
    video.muted = true;
    video.loop = true;
    video.playsInline = true;
    let failed = false;
    let frame = 0;
    const fail = () => {
      if (!failed) {
        failed = true;
        failureRef.current?.();
      }
    };
    const draw = () => {
      const context = canvas.getContext('2d');
      if (context !== null && video.videoWidth > 0) {
        if (canvas.width !== video.videoWidth || canvas.height !== video.videoHeight) {
          canvas.width = video.videoWidth;
          canvas.height = video.videoHeight;
        }
        context.clearRect(0, 0, canvas.width, canvas.height);
        context.drawImage(video, 0, 0);
      }
      frame = requestAnimationFrame(draw);
    };
    video.onerror = fail;
    video.src = source;
    const playing = video.play();
    if (playing !== undefined) {
      playing.then(() => {
        frame = requestAnimationFrame(draw);
      }, fail);
    }
    return () => {
      cancelAnimationFrame(frame);
      video.onerror = null;
      video.pause();
      video.removeAttribute('src');
      video.load();
    };
  }, [source]);

  return <canvas ref={canvasRef} className={className} />;
}
