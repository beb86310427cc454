// Keeps the flow's catalog live: the first load, the fallback while none arrived, and the
// timed retries after failures.
import type { AdoptionCatalog } from './catalog';

export const CATALOG_RETRY_DELAYS_MS: readonly number[] = [2_000, 5_000, 15_000];

export interface CatalogLoaderHooks {
  load(): Promise<AdoptionCatalog>;
  // A live catalog arrived.
  onCatalog(catalog: AdoptionCatalog): void;
  // The first load failed with no live catalog yet: the built-in one stands in.
  onFallback(): void;
  // A failed load while no live catalog has arrived from this loader.
  onFailure(error: unknown): void;
  // The first success after `failedAttempts` failures.
  onRecovered(failedAttempts: number): void;
}

export interface CatalogLoader {
  start(): void;
  // The network came back: a waiting retry is cancelled and a load starts at once.
  online(): void;
  stop(): void;
}

export function createCatalogLoader(hooks: CatalogLoaderHooks): CatalogLoader {
  let delivered = false;
  let stopped = false;
  let failures = 0;
  let retriesScheduled = 0;
  let fallbackShown = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let loading = false;

  function cancelRetry(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  function scheduleRetry(): void {
    const delay = CATALOG_RETRY_DELAYS_MS[retriesScheduled];
    if (delay === undefined) {
      return;
    }
    retriesScheduled += 1;
    timer = setTimeout(() => {
      timer = null;
      run();
    }, delay);
  }

  function run(): void {
    if (stopped || loading) {
      return;
    }
    loading = true;
    const background = delivered;
    hooks.load().then(
      (catalog) => {
        loading = false;
        if (stopped) {
          return;
        }
        const recovered = !delivered && failures > 0;
        delivered = true;
        cancelRetry();
        hooks.onCatalog(catalog);
        if (recovered) {
          hooks.onRecovered(failures);
        }
      },
      (error: unknown) => {
        loading = false;
        if (stopped) {
          return;
        }
        if (background || delivered) {
          console.warn('[adoption] catalog-refresh-failed', error);
          return;
        }
        failures += 1;
        hooks.onFailure(error);
        if (!fallbackShown) {
          fallbackShown = true;
          console.warn('[adoption] catalog-fallback', error);
          hooks.onFallback();
        }
        scheduleRetry();
      },
    );
  }

  return {
    start: run,
    online() {
      if (stopped) {
        return;
      }
      cancelRetry();
      run();
    },
    stop() {
      stopped = true;
      cancelRetry();
    },
  };
}
