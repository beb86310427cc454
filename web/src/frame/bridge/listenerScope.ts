import { errorText } from './commandError';
import type { EventHandler, UnlistenFn } from './eventRecord';
import { listen } from './events';

// The listeners of one view, tied to its lifetime. A registration that completes after the
// view ended is released at once, and no handler runs after the end.
export class ListenerScope {
  private isEnded = false;
  private readonly releases = new Set<UnlistenFn>();

  // `area` tags the log line of a failed registration, e.g. "reminders".
  constructor(readonly area: string) {}

  get ended(): boolean {
    return this.isEnded;
  }

  // Resolves to whether the handler is registered. A failure is logged and the view goes on
  // without it.
  listen<T = unknown>(
    event: string,
    handler: EventHandler<T>,
    failure = `failed to listen for ${event}`,
  ): Promise<boolean> {
    if (this.isEnded) {
      return Promise.resolve(false);
    }
    return listen<T>(event, (record) => {
      if (!this.isEnded) {
        handler(record);
      }
    }).then(
      (release) => {
        if (this.isEnded) {
          void release();
          return false;
        }
        this.releases.add(release);
        return true;
      },
      (error: unknown) => {
        console.warn(`[${this.area}] ${failure}: ${errorText(error)}`);
        return false;
      },
    );
  }

  end(): void {
    if (this.isEnded) {
      return;
    }
    this.isEnded = true;
    for (const release of this.releases) {
      void release();
    }
    this.releases.clear();
  }
}
