// Loads a local media file ahead of showing it: a video until its first frame is decoded, an
// image until it is decoded. Used where a screen must not start before its media can play.
import { convertFileSrc } from '../bridge';
import { currentTranslations } from '../i18n';

export const MEDIA_PRELOAD_TIMEOUT_MS = 5000;

export interface MediaRequest {
  readonly kind: 'video' | 'image';
  readonly path: string;
}

export const NO_DECODED_FRAME = 'Personal Assistant video has no decoded frame';
export const DECODE_TIMED_OUT = 'Personal Assistant video decode timed out';
export const EMPTY_IMAGE = 'decoded Personal Assistant image is empty';

// HTMLMediaElement.HAVE_CURRENT_DATA, spelled out for environments without the constant.
const HAVE_CURRENT_DATA = 2;

function preloadVideo(url: string, timeoutMs: number): Promise<void> {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
  video.style.display = 'none';
  return new Promise<void>((resolve, reject) => {
    const finish = (error?: Error) => {
      clearTimeout(timer);
      video.onloadeddata = null;
      video.onerror = null;
      video.removeAttribute('src');
      video.load();
      video.remove();
      if (error === undefined) {
        resolve();
      } else {
        reject(error);
      }
    };
    const timer = setTimeout(() => finish(new Error(DECODE_TIMED_OUT)), timeoutMs);
    video.onloadeddata = () => {
      const framed =
        video.readyState >= HAVE_CURRENT_DATA && video.videoWidth > 0 && video.videoHeight > 0;
      finish(framed ? undefined : new Error(NO_DECODED_FRAME));
    };
    video.onerror = () =>
      finish(new Error(currentTranslations().documentFeedback.assistantVideoDecodeFailed()));
    document.body.append(video);
    video.src = url;
  });
}

async function preloadImage(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  await image.decode();
  if (image.naturalWidth === 0 || image.naturalHeight === 0) {
    throw new Error(EMPTY_IMAGE);
  }
}

export function preloadMedia(
  request: MediaRequest,
  timeoutMs: number = MEDIA_PRELOAD_TIMEOUT_MS,
): Promise<void> {
  const url = convertFileSrc(request.path);
  return request.kind === 'video' ? preloadVideo(url, timeoutMs) : preloadImage(url);
}
