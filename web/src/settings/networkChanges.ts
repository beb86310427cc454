// The desktop's notice that this computer's network changed ("desktop-network-changed", payload
// null, from the native side through the bridge), treated like the browser's "online" event:
// the callback runs once, 300 ms after the last of a burst.
import { listen } from '../frame/bridge';
import { NETWORK_RETURN_DELAY_MS } from './gmailController';

export const DESKTOP_NETWORK_CHANGED = 'desktop-network-changed';

// Also follows the browser's own "online" event. Answers the function that stops both.
export function onNetworkReturn(callback: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const later = () => {
    if (timer !== null) {
      clearTimeout(timer);
    }
    timer = setTimeout(() => {
      timer = null;
      callback();
    }, NETWORK_RETURN_DELAY_MS);
  };
  window.addEventListener('online', later);
  const native = listen<unknown>(DESKTOP_NETWORK_CHANGED, (record) => {
    if (!stopped && record.payload === null) {
      later();
    }
  });
  // A refused registration leaves the browser's event alone.
  native.catch(() => undefined);
  return () => {
    stopped = true;
    window.removeEventListener('online', later);
    if (timer !== null) {
      clearTimeout(timer);
    }
    void native.then(
      (unlisten) => unlisten(),
      () => undefined,
    );
  };
}
