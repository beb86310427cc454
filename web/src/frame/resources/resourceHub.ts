import { backendOnLoopback } from '../api/baseUrl';
import { isNewerVersion } from './isNewerVersion';
import {
  parseResourceKey,
  releaseKey,
  type ReleasePlatform,
  resourceKey,
} from './resourceKey';
import { readResourcePush } from './resourcePush';

export type AccountListener = (kind: string, id: string) => void;

export interface ReleaseTarget {
  readonly platform: ReleasePlatform;
  readonly version: string;
}

interface PendingRead {
  readonly controller: AbortController;
  readonly promise: Promise<unknown>;
}

const SEEN_LIMIT = 2_000;
const RECOVERY_DELAY_MS = 250;

export function cancellationError(): DOMException {
  return new DOMException('Resource observation cancelled', 'AbortError');
}

function browserOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

export interface ResourceHubOptions {
  // The back end answers on this machine's loopback: the engine calls a machine without a
  // network interface other than loopback offline, yet such a back end is reachable.
  backendOnLoopback?: () => boolean;
}

// A throwing listener must not keep the others from hearing about the change.
function callEach<A extends unknown[]>(listeners: Iterable<(...args: A) => void>, ...args: A) {
  for (const listener of [...listeners]) {
    try {
      listener(...args);
    } catch (error) {
      console.error('[resource-hub] listener failed:', error);
    }
  }
}

// The page's store of resource revisions: pushes raise them and wake the features that watch
// them, reads wait for the network and share one fetch per resource, and an account change
// starts everything over.
export class ResourceHub {
  private releaseTarget: ReleaseTarget | null = null;
  private readonly revisions = new Map<string, number>();
  private readonly listeners = new Map<string, Set<() => void>>();
  private readonly pending = new Map<string, PendingRead>();
  private readonly accountListeners = new Map<string, Set<AccountListener>>();
  private readonly availabilityListeners = new Set<() => void>();
  private available = true;
  private owner: string | null = null;
  private accountEpoch = 0;
  // Insertion order is age order, so the first entry is the oldest.
  private readonly seen = new Set<string>();
  private recoveryTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly backendOnLoopback: () => boolean;

  constructor(options: ResourceHubOptions = {}) {
    this.backendOnLoopback = options.backendOnLoopback ?? (() => false);
  }

  setReleaseTarget(platform: ReleasePlatform, version: string): void {
    this.releaseTarget = { platform, version };
  }

  setAccount(uid: string | null): void {
    if (uid === this.owner) {
      return;
    }
    this.cancelRecovery();
    this.owner = uid;
    this.accountEpoch += 1;
    this.seen.clear();
    for (const { controller } of this.pending.values()) {
      controller.abort();
    }
    this.pending.clear();
    this.revisions.clear();
  }

  setAvailable(available: boolean): void {
    if (available === this.available) {
      return;
    }
    this.available = available;
    if (!available) {
      this.cancelRecovery();
    }
    callEach(this.availabilityListeners);
    if (available) {
      this.recover();
    }
  }

  isAvailable(): boolean {
    return this.available && !(browserOffline() && !this.backendOnLoopback());
  }

  revision(key: string): number {
    return this.revisions.get(key) ?? 0;
  }

  subscribe(key: string, listener: () => void): () => void {
    return addTo(this.listeners, key, listener);
  }

  subscribeAccount(account: string, listener: AccountListener): () => void {
    return addTo(this.accountListeners, account, listener);
  }

  invalidate(key: string): void {
    this.revisions.set(key, this.revision(key) + 1);
    callEach(this.listeners.get(key) ?? []);
    const parts = parseResourceKey(key);
    if (parts !== null) {
      callEach(this.accountListeners.get(parts.account) ?? [], parts.kind, parts.id);
    }
  }

  recover(): void {
    if (!this.isAvailable() || this.recoveryTimer !== null) {
      return;
    }
    this.recoveryTimer = setTimeout(() => {
      this.recoveryTimer = null;
      if (this.isAvailable()) {
        this.reconcile();
      }
    }, RECOVERY_DELAY_MS);
  }

  // Catches up after pushes may have been missed: every watched or counted key of the owner,
  // and every release key, is invalidated; then the owner hears that all pets may have changed.
  reconcile(): void {
    const keys = new Set([...this.listeners.keys(), ...this.revisions.keys()]);
    for (const key of keys) {
      const parts = parseResourceKey(key);
      if (parts === null) {
        continue;
      }
      const owned = this.owner !== null && parts.account === this.owner;
      const release = parts.account === '' && parts.kind === 'release';
      if (owned || release) {
        this.invalidate(key);
      }
    }
    if (this.owner !== null) {
      callEach(this.accountListeners.get(this.owner) ?? [], 'generations', '');
    }
  }

  receive(account: string, eventId: string, payload: unknown): void {
    const push = readResourcePush(payload);
    if (push === null || account !== this.owner || this.seen.has(eventId)) {
      return;
    }
    this.seen.add(eventId);
    if (this.seen.size > SEEN_LIMIT) {
      const oldest = this.seen.values().next().value;
      if (oldest !== undefined) {
        this.seen.delete(oldest);
      }
    }
    const { content } = push;
    switch (content.business_type) {
      case 'app_release_update': {
        const target = this.releaseTarget;
        if (
          target !== null &&
          content.args.platform === target.platform &&
          isNewerVersion(content.args.app_version, target.version)
        ) {
          this.invalidate(releaseKey(target.platform));
        }
        return;
      }
      case 'pet_wellness_resources_update':
      case 'assistant_usage_update':
      case 'assistant_conversation_update':
      case 'turn_status_update':
        return;
      case 'pet_skill_update':
        this.invalidate(resourceKey(account, 'skills', content.args.pet_id));
        return;
      case 'pet_assistant_resources_update':
        this.invalidate(resourceKey(account, 'assistant', content.args.pet_id));
        return;
      default:
        this.invalidate(resourceKey(account, 'generations', content.args.pet_id));
    }
  }

  whenAvailable(signal?: AbortSignal): Promise<void> {
    if (signal?.aborted) {
      return Promise.reject(cancellationError());
    }
    if (this.isAvailable()) {
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const check = () => {
        if (this.isAvailable()) {
          detach();
          resolve();
        }
      };
      const cancel = () => {
        detach();
        reject(cancellationError());
      };
      const detach = () => {
        this.availabilityListeners.delete(check);
        window.removeEventListener('online', check);
        signal?.removeEventListener('abort', cancel);
      };
      this.availabilityListeners.add(check);
      window.addEventListener('online', check);
      signal?.addEventListener('abort', cancel, { once: true });
    });
  }

  // Sleeps until the key is invalidated or `timeoutMs` passes (at once when the revision has
  // already moved on), then until the back end is available.
  async wait(key: string, revision: number, timeoutMs: number, signal?: AbortSignal) {
    if (signal?.aborted) {
      throw cancellationError();
    }
    if (this.revision(key) === revision) {
      await new Promise<void>((resolve, reject) => {
        const done = () => {
          detach();
          resolve();
        };
        const cancel = () => {
          detach();
          reject(cancellationError());
        };
        const unsubscribe = this.subscribe(key, done);
        const timer = setTimeout(done, timeoutMs);
        const detach = () => {
          unsubscribe();
          clearTimeout(timer);
          signal?.removeEventListener('abort', cancel);
        };
        signal?.addEventListener('abort', cancel, { once: true });
      });
    }
    await this.whenAvailable(signal);
  }

  // The fetcher's result for the key, shared by every concurrent caller, and never older than
  // the last invalidation that arrived while it was fetched.
  async read<T>(
    key: string,
    fetcher: (signal: AbortSignal) => Promise<T>,
    signal?: AbortSignal,
  ): Promise<T> {
    if (signal?.aborted) {
      throw cancellationError();
    }
    const epoch = this.accountEpoch;
    await this.whenAvailable(signal);
    if (signal?.aborted || epoch !== this.accountEpoch) {
      throw cancellationError();
    }
    const entry = this.pending.get(key) ?? this.startRead(key, fetcher);
    return followShared(entry.promise as Promise<T>, signal);
  }

  private startRead<T>(key: string, fetcher: (signal: AbortSignal) => Promise<T>): PendingRead {
    const controller = new AbortController();
    const fetchCurrent = async (): Promise<T> => {
      for (;;) {
        const before = this.revision(key);
        let result: T;
        try {
          result = await fetcher(controller.signal);
        } catch (error) {
          throw controller.signal.aborted ? cancellationError() : error;
        }
        if (controller.signal.aborted) {
          throw cancellationError();
        }
        if (this.revision(key) === before) {
          return result;
        }
        await this.whenAvailable(controller.signal);
      }
    };
    const entry: PendingRead = { controller, promise: fetchCurrent() };
    this.pending.set(key, entry);
    const settle = () => {
      if (this.pending.get(key) === entry) {
        this.pending.delete(key);
      }
    };
    entry.promise.then(settle, settle);
    return entry;
  }

  private cancelRecovery(): void {
    if (this.recoveryTimer !== null) {
      clearTimeout(this.recoveryTimer);
      this.recoveryTimer = null;
    }
  }
}

function addTo<L>(table: Map<string, Set<L>>, key: string, listener: L): () => void {
  let set = table.get(key);
  if (set === undefined) {
    set = new Set();
    table.set(key, set);
  }
  set.add(listener);
  const own = set;
  return () => {
    own.delete(listener);
    if (own.size === 0 && table.get(key) === own) {
      table.delete(key);
    }
  };
}

// One caller's view of a shared read: its own abort ends its wait, never the fetch.
function followShared<T>(shared: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (signal === undefined) {
    return shared;
  }
  return new Promise<T>((resolve, reject) => {
    const cancel = () => reject(cancellationError());
    signal.addEventListener('abort', cancel, { once: true });
    shared.then(
      (value) => {
        signal.removeEventListener('abort', cancel);
        if (signal.aborted) {
          reject(cancellationError());
        } else {
          resolve(value);
        }
      },
      (error: unknown) => {
        signal.removeEventListener('abort', cancel);
        reject(error);
      },
    );
  });
}

// The page's hub.
export const resourceHub = new ResourceHub({ backendOnLoopback });
