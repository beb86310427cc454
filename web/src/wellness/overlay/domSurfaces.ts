// The wellness player's surfaces as <video> elements in one container of the page.
import { MediaError, type ActivitySurface, type SurfaceHost, type SurfaceSlot } from './surfaces';

type FrameCallbackVideo = HTMLVideoElement & {
  requestVideoFrameCallback?: (callback: () => void) => number;
  cancelVideoFrameCallback?: (handle: number) => void;
};

// A failure names the clip by the address it was bound with, not the element's resolved
// address: the player finds the clip's cache slot by that address.
function once(element: HTMLVideoElement, event: string, src: string): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const ok = () => {
      element.removeEventListener('error', bad);
      resolve();
    };
    const bad = () => {
      element.removeEventListener(event, ok);
      reject(new MediaError(src, element.error?.message ?? 'unreadable'));
    };
    element.addEventListener(event, ok, { once: true });
    element.addEventListener('error', bad, { once: true });
  });
}

function videoSurface(container: HTMLElement, slot: SurfaceSlot): ActivitySurface {
  const video = document.createElement('video') as FrameCallbackVideo;
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
  video.className = 'activity-video';
  video.dataset.slot = String(slot);
  video.dataset.visible = 'false';
  container.appendChild(video);
  let src = '';
  return {
    get src() {
      return src;
    },
    bind(next) {
      src = next;
      video.src = next;
      video.dataset.clip = next;
    },
    decodeFirstFrame() {
      return this.seek(0);
    },
    get position() {
      return video.currentTime;
    },
    async seek(seconds) {
      if (video.error !== null) {
        video.load();
      }
      if (video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA) {
        await once(video, 'loadeddata', src);
      }
      if (video.currentTime !== seconds) {
        video.currentTime = seconds;
        await once(video, 'seeked', src);
      }
    },
    pause() {
      video.pause();
    },
    show(visible) {
      video.dataset.visible = String(visible);
    },
    async play() {
      await video.play();
    },
    waitPresentedFrame(ms) {
      return new Promise<boolean>((resolve) => {
        if (video.requestVideoFrameCallback === undefined) {
          // Without the callback, a playing element that has advanced is the best evidence.
          const start = video.currentTime;
          setTimeout(() => resolve(!video.paused && video.currentTime > start), Math.min(ms, 200));
          return;
        }
        const handle = video.requestVideoFrameCallback(() => {
          clearTimeout(timer);
          resolve(true);
        });
        const timer = setTimeout(() => {
          video.cancelVideoFrameCallback?.(handle);
          resolve(false);
        }, ms);
      });
    },
    onEnded(handler) {
      video.addEventListener('ended', handler);
      return () => video.removeEventListener('ended', handler);
    },
    onMediaError(handler) {
      const listener = () =>
        handler(new MediaError(src, video.error?.message ?? `code ${video.error?.code ?? 0}`));
      video.addEventListener('error', listener);
      return () => video.removeEventListener('error', listener);
    },
    dispose() {
      video.pause();
      video.removeAttribute('src');
      video.load();
      video.remove();
    },
  };
}

export function domSurfaceHost(container: HTMLElement): SurfaceHost & { dispose(): void } {
  const mounted: (ActivitySurface | null)[] = [null, null];
  return {
    fresh(slot) {
      mounted[slot]?.dispose();
      const surface = videoSurface(container, slot);
      mounted[slot] = surface;
      return surface;
    },
    readDuration(src, ms) {
      const probe = document.createElement('video');
      probe.preload = 'metadata';
      probe.muted = true;
      return new Promise<number>((resolve, reject) => {
        const finish = () => {
          clearTimeout(timer);
          probe.removeAttribute('src');
          probe.load();
        };
        const timer = setTimeout(() => {
          finish();
          reject(new Error(`Video metadata timed out: ${src}`));
        }, ms);
        probe.addEventListener('loadedmetadata', () => {
          const duration = probe.duration;
          finish();
          if (Number.isFinite(duration) && duration > 0) {
            resolve(duration);
          } else {
            reject(new Error(`Invalid video duration: ${src}`));
          }
        });
        probe.addEventListener('error', () => {
          finish();
          reject(new Error(`Unable to read video metadata: ${src}`));
        });
        probe.src = src;
      });
    },
    painted(ms) {
      return new Promise<boolean>((resolve) => {
        const timer = setTimeout(() => resolve(false), ms);
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            clearTimeout(timer);
            resolve(true);
          }),
        );
      });
    },
    dispose() {
      for (const surface of mounted) {
        surface?.dispose();
      }
    },
  };
}
