// Renderer lifecycle diagnostics: errors of the page and mounts and unmounts of the pet renderer
// become records sent to the main window, which records each once and acknowledges it.
import type { RootOptions } from 'react-dom/client';

import { emitTo, listen, type UnlistenFn } from '../bridge';
import type { PageServices } from './pageServices';
import { redactDiagnosticText } from './redactDiagnosticText';
import {
  type DiagnosticSignal,
  idOrNull,
  type ReasonCode,
  type RendererLifecycleDiagnostic,
  rendererLifecycleDiagnosticSchema,
  type RendererOperation,
} from './rendererDiagnosticRecord';
import type { DiagnosticsRoute } from './windowKind';

export const DIAGNOSTIC_EVENT = 'renderer-lifecycle://diagnostic';
export const ACK_EVENT = 'renderer-lifecycle://ack';
export const TRACKED_EVENT = 'renderer_lifecycle_diagnostic';

// Sends of one record, in milliseconds after it was made; the last one also forgets it.
export const SEND_SCHEDULE_MS = [0, 250, 1000, 3000] as const;
const REPORTS_PER_SIGNAL = 20;
const MAX_PENDING = 30;
const REMEMBERED_IDS = 200;

export interface RendererSnapshot {
  readonly pet_id: unknown;
  readonly display_attempt_id: unknown;
  readonly source_slot: unknown;
  readonly attempt_finished: unknown;
}

export interface ParentSnapshot {
  readonly account_uid: string | null;
  readonly pet_count: number | null;
  readonly pet_enabled: boolean | null;
  readonly pet_id: string | null;
}

const NO_PARENT: ParentSnapshot = {
  account_uid: null,
  pet_count: null,
  pet_enabled: null,
  pet_id: null,
};

export interface RendererMount {
  cleanup(): void;
  cancelReplay(): void;
}

export interface RendererLifecycleObserver {
  mount(snapshot: () => RendererSnapshot): RendererMount;
  error(
    signal: DiagnosticSignal,
    error: unknown,
    operation?: RendererOperation | null,
    snapshot?: RendererSnapshot,
  ): void;
  parent: ParentSnapshot;
  moveInSuppressed: boolean;
}

export interface RendererDiagnostics {
  dispose(): void;
  reactOptions: Pick<RootOptions, 'onUncaughtError' | 'onCaughtError' | 'onRecoverableError'>;
}

export interface DiagnosticsDependencies {
  readonly services: PageServices;
  readonly window: Window;
  readonly document: Document;
}

let current: RendererLifecycleObserver | null = null;

export function rendererLifecycleObserver(): RendererLifecycleObserver | null {
  return current;
}

export function rendererDiagnosticMatchesAccount(
  producerUid: string | null,
  parentAccountUid: string | null,
  diagnosticAccountUid: string | null,
): boolean {
  return (
    producerUid === null ||
    (producerUid === parentAccountUid && producerUid === diagnosticAccountUid)
  );
}

function visibilityOf(document: Document): RendererLifecycleDiagnostic['visibility_state'] {
  const state = document.visibilityState;
  return state === 'visible' || state === 'hidden' ? state : 'unknown';
}

function property(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null
    ? (value as Record<string, unknown>)[key]
    : undefined;
}

function errorName(error: unknown): string | null {
  const name = property(error, 'name');
  return typeof name === 'string' ? redactDiagnosticText(name, 80) : null;
}

function errorDetail(error: unknown): string | null {
  const message = typeof error === 'string' ? error : property(error, 'message');
  return typeof message === 'string' ? redactDiagnosticText(message, 240) : null;
}

function ignoreFailure(promise: Promise<unknown>): void {
  promise.catch(() => {});
}

// Keeps records until acknowledged or until their last send.
function createSender() {
  const pending = new Map<string, ReturnType<typeof setTimeout>[]>();
  const forget = (eventId: string) => {
    for (const timer of pending.get(eventId) ?? []) {
      clearTimeout(timer);
    }
    pending.delete(eventId);
  };
  const sendOnce = (record: RendererLifecycleDiagnostic) => {
    try {
      ignoreFailure(emitTo('main', DIAGNOSTIC_EVENT, record));
    } catch {
      // A send that cannot even start is dropped like one that fails.
    }
  };
  return {
    send(record: RendererLifecycleDiagnostic) {
      if (!rendererLifecycleDiagnosticSchema.safeParse(record).success) {
        return;
      }
      if (pending.has(record.event_id) || pending.size >= MAX_PENDING) {
        return;
      }
      const timers: ReturnType<typeof setTimeout>[] = [];
      pending.set(record.event_id, timers);
      sendOnce(record);
      for (const [index, delay] of SEND_SCHEDULE_MS.entries()) {
        if (index === 0) {
          continue;
        }
        const last = index === SEND_SCHEDULE_MS.length - 1;
        timers.push(
          setTimeout(() => {
            sendOnce(record);
            if (last) {
              pending.delete(record.event_id);
            }
          }, delay),
        );
      }
    },
    acknowledge(payload: unknown) {
      if (typeof payload === 'string') {
        forget(payload);
      }
    },
    dispose() {
      for (const eventId of [...pending.keys()]) {
        forget(eventId);
      }
    },
  };
}

// The main window's side: each record is recorded once and acknowledged to its sender.
function createReceiver(services: PageServices, observer: { readonly parent: ParentSnapshot }) {
  const seen = new Set<string>();
  return (payload: unknown) => {
    const parsed = rendererLifecycleDiagnosticSchema.safeParse(payload);
    if (!parsed.success || !services.diagnosticsOutboxStarted()) {
      return;
    }
    const record = parsed.data;
    const matches = rendererDiagnosticMatchesAccount(
      record.producer_account_uid,
      observer.parent.account_uid,
      services.diagnosticAccount(),
    );
    if (matches && !seen.has(record.event_id)) {
      seen.add(record.event_id);
      if (seen.size > REMEMBERED_IDS) {
        seen.delete(seen.values().next().value as string);
      }
      services.trackDiagnostic(TRACKED_EVENT, record);
    }
    try {
      ignoreFailure(emitTo(record.webview_route, ACK_EVENT, record.event_id));
    } catch {
      // The sender sends again on its own schedule.
    }
  };
}

export function installRendererLifecycleDiagnostics(
  route: DiagnosticsRoute,
  { services, window, document }: DiagnosticsDependencies,
): RendererDiagnostics {
  const documentId = crypto.randomUUID();
  const sender = createSender();
  const reportsBySignal = new Map<DiagnosticSignal, number>();
  let parent: ParentSnapshot = NO_PARENT;
  let moveInSuppressed = false;
  let pageExiting = false;
  let relatedErrorId: string | null = null;
  let rendererAccountUid: string | null = null;
  let rendererInstanceId: string | null = null;
  let snapshotGetter: (() => RendererSnapshot) | null = null;
  let rootErrorSinceMount = false;
  let lastUnmount: RendererSnapshot | null = null;
  let pendingUnmount: { instanceId: string; send: () => void; cancelled: boolean } | null = null;
  let disposed = false;

  const snapshotFields = (snapshot: RendererSnapshot) => ({
    pet_id: idOrNull(snapshot.pet_id),
    display_attempt_id: idOrNull(snapshot.display_attempt_id),
    source_slot: idOrNull(snapshot.source_slot),
    attempt_finished:
      typeof snapshot.attempt_finished === 'boolean' ? snapshot.attempt_finished : null,
  });

  const record = (fields: {
    signal: DiagnosticSignal;
    reason: ReasonCode;
    operation: RendererOperation | null;
    instanceId: string | null;
    accountUid: string | null;
    snapshot: RendererSnapshot;
    errorName?: string | null;
    errorDetail?: string | null;
  }): RendererLifecycleDiagnostic => ({
    diagnostics_version: 1,
    event_id: crypto.randomUUID(),
    document_id: documentId,
    occurred_at_ms: Math.max(0, Math.floor(Date.now())),
    webview_route: route,
    producer_build_id: services.buildId().slice(0, 120),
    producer_account_uid: idOrNull(fields.accountUid ?? parent.account_uid),
    signal: fields.signal,
    operation: fields.operation,
    reason_code: fields.reason,
    renderer_instance_id: fields.instanceId,
    ...snapshotFields(fields.snapshot),
    pet_count: parent.pet_count,
    pet_enabled: parent.pet_enabled,
    move_in_suppressed: moveInSuppressed,
    visibility_state: visibilityOf(document),
    related_error_id: relatedErrorId,
    error_name: fields.errorName ?? null,
    error_detail: fields.errorDetail ?? null,
  });

  const currentSnapshot = (): RendererSnapshot =>
    snapshotGetter?.() ?? {
      pet_id: parent.pet_id,
      display_attempt_id: null,
      source_slot: null,
      attempt_finished: null,
    };

  const send = (diagnostic: RendererLifecycleDiagnostic) => {
    if (!disposed) {
      sender.send(diagnostic);
    }
  };

  const unmountReason = (): ReasonCode => {
    if (rootErrorSinceMount) {
      return 'react_root_error';
    }
    if (pageExiting) {
      return 'page_exit';
    }
    if (parent.pet_count === 0) {
      return 'pet_list_empty';
    }
    return moveInSuppressed ? 'move_in_gate' : 'owner_unmounted_unknown';
  };

  const flushPendingUnmount = () => {
    const unmount = pendingUnmount;
    pendingUnmount = null;
    if (unmount !== null && !unmount.cancelled) {
      unmount.cancelled = true;
      unmount.send();
    }
  };

  const cancelPendingUnmount = (instanceId: string) => {
    if (pendingUnmount?.instanceId === instanceId) {
      pendingUnmount.cancelled = true;
      pendingUnmount = null;
    }
  };

  const observer: RendererLifecycleObserver = {
    get parent() {
      return parent;
    },
    set parent(next: ParentSnapshot) {
      parent = next;
      if (rendererInstanceId !== null && rendererAccountUid === null && next.account_uid !== null) {
        rendererAccountUid = next.account_uid;
      }
    },
    get moveInSuppressed() {
      return moveInSuppressed;
    },
    set moveInSuppressed(value: boolean) {
      moveInSuppressed = value;
    },

    mount(getter) {
      flushPendingUnmount();
      snapshotGetter = getter;
      rendererAccountUid = parent.account_uid;
      const instanceId = crypto.randomUUID();
      rendererInstanceId = instanceId;
      rootErrorSinceMount = false;
      if (lastUnmount !== null) {
        send(
          record({
            signal: 'renderer_remounted',
            reason: 'renderer_recreated',
            operation: null,
            instanceId,
            accountUid: rendererAccountUid,
            snapshot: currentSnapshot(),
          }),
        );
        lastUnmount = null;
        relatedErrorId = null;
      }
      return {
        cleanup() {
          cancelPendingUnmount(instanceId);
          const snapshot = getter();
          const accountUid = rendererAccountUid;
          const unmount = {
            instanceId,
            cancelled: false,
            send: () => {
              send(
                record({
                  signal: 'renderer_unmounted',
                  reason: unmountReason(),
                  operation: null,
                  instanceId,
                  accountUid,
                  snapshot,
                }),
              );
              lastUnmount = snapshot;
            },
          };
          pendingUnmount = unmount;
          // At the end of the current task, so that an immediate re-run can still cancel it.
          queueMicrotask(() => {
            if (!unmount.cancelled) {
              if (pendingUnmount === unmount) {
                pendingUnmount = null;
              }
              unmount.cancelled = true;
              unmount.send();
            }
          });
          if (rendererInstanceId === instanceId) {
            rendererInstanceId = null;
            snapshotGetter = null;
          }
        },
        cancelReplay() {
          cancelPendingUnmount(instanceId);
        },
      };
    },

    error(signal, error, operation = null, snapshot = currentSnapshot()) {
      const count = reportsBySignal.get(signal) ?? 0;
      if (count >= REPORTS_PER_SIGNAL) {
        return;
      }
      reportsBySignal.set(signal, count + 1);
      const diagnostic = record({
        signal,
        reason: 'exception',
        operation,
        instanceId: null,
        accountUid: rendererAccountUid,
        snapshot,
        errorName: errorName(error),
        errorDetail: errorDetail(error),
      });
      if (signal === 'react_uncaught') {
        relatedErrorId = diagnostic.event_id;
        rootErrorSinceMount = true;
      }
      send(diagnostic);
    },
  };

  const onError = (event: ErrorEvent) => {
    observer.error('window_error', event.error ?? event.message);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    observer.error('unhandled_rejection', event.reason);
  };
  const onPageHide = () => {
    pageExiting = true;
  };
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  window.addEventListener('pagehide', onPageHide);

  const releases: UnlistenFn[] = [];
  const subscribe = (event: string, handler: (payload: unknown) => void) => {
    listen(event, ({ payload }) => {
      if (!disposed) {
        handler(payload);
      }
    }).then(
      (release) => (disposed ? void release() : releases.push(release)),
      // Without the subscription records are still sent, only never acknowledged.
      () => {},
    );
  };
  subscribe(ACK_EVENT, (payload) => sender.acknowledge(payload));
  if (route === 'main') {
    subscribe(DIAGNOSTIC_EVENT, createReceiver(services, observer));
  }

  current = observer;
  const reportAndLog = (signal: DiagnosticSignal) => (error: unknown) => {
    observer.error(signal, error);
    console.error(error);
  };
  return {
    reactOptions: {
      onUncaughtError: reportAndLog('react_uncaught'),
      onCaughtError: reportAndLog('react_caught'),
      onRecoverableError: reportAndLog('react_recoverable'),
    },
    dispose() {
      disposed = true;
      sender.dispose();
      if (pendingUnmount !== null) {
        pendingUnmount.cancelled = true;
        pendingUnmount = null;
      }
      window.removeEventListener('error', onError);
      window.removeEventListener('unhandledrejection', onRejection);
      window.removeEventListener('pagehide', onPageHide);
      for (const release of releases.splice(0)) {
        void release();
      }
      if (current === observer) {
        current = null;
      }
    },
  };
}
