// The page's diagnostics: in the main window an outbox with its router and upload triggers;
// in every other window diagnostic events are only recognised (and dropped), since those
// windows forward theirs to the main window.
import { isMainWindowPage, readWindowFlags } from '../bootstrap/windowKind';
import { frameKeys, localArea, type StorageArea } from '../storage';
import { diagnosticNameOf } from './names';
import { createOutbox, type Outbox, type SendBatch } from './outbox';
import { DiagnosticRouter } from './router/diagnosticRouter';
import { createIntakeTransport, diagnosticsBaseUrl } from './transport';

export const FLUSH_INTERVAL_MS = 15 * 60_000;

export interface DiagnosticClientOptions {
  search: string;
  area?: StorageArea;
  send?: SendBatch;
  // The intake's base address when `send` is not given; null: none (see diagnosticsBaseUrl).
  intakeBaseUrl?: string | null;
  now?: () => number;
  random?: () => number;
  newId?: () => string;
  device?: () => string | null;
  target?: Pick<Window, 'addEventListener'>;
}

interface Client {
  outbox: Outbox;
  router: DiagnosticRouter;
}

let client: Client | null = null;
let account: string | null = null;

function transportTo(setting: string | null | undefined, now: () => number): SendBatch | null {
  const baseUrl = setting === undefined ? diagnosticsBaseUrl() : setting;
  if (baseUrl === null) {
    // Records are still kept, within the outbox's limits, for a later build that has an intake.
    console.warn('[diagnostics] no intake configured: diagnostics are kept on this device only');
    return null;
  }
  return createIntakeTransport({ baseUrl: () => baseUrl, now });
}

// Creates the outbox once, in the main window only. Later calls change nothing.
export function initDiagnosticClient(options: DiagnosticClientOptions): void {
  if (client !== null || !isMainWindowPage(readWindowFlags(options.search))) {
    return;
  }
  const now = options.now ?? Date.now;
  const area = options.area ?? localArea;
  const outbox = createOutbox({
    area,
    key: frameKeys.diagnosticOutbox,
    send: options.send ?? transportTo(options.intakeBaseUrl, now),
    now,
  });
  const router = new DiagnosticRouter({
    outbox,
    area,
    noiseBudgetKey: frameKeys.playbackNoiseBudget,
    now,
    random: options.random ?? Math.random,
    newId: options.newId ?? (() => crypto.randomUUID()),
    device: options.device ?? (() => null),
  });
  client = { outbox, router };
  router.setAccount(account);
  outbox.setAccount(account);
  const flushOutbox = () => void outbox.flush();
  setInterval(flushOutbox, FLUSH_INTERVAL_MS);
  const target = options.target ?? (typeof window === 'undefined' ? null : window);
  target?.addEventListener('online', flushOutbox);
  target?.addEventListener('pagehide', () => void flushDiagnostics());
}

// True when the event is a diagnostic one: it then goes nowhere else.
export function routeDiagnostic(name: string, properties: Readonly<Record<string, unknown>>): boolean {
  if (client === null) {
    return diagnosticNameOf(name, properties) !== null;
  }
  return client.router.capture(name, properties);
}

export function setDiagnosticAccount(uid: string | null): void {
  if (uid === account) {
    return;
  }
  // Held summaries belong to the account they were observed under.
  client?.router.flushStages();
  account = uid;
  if (client !== null) {
    client.router.setAccount(uid);
    client.outbox.setAccount(uid);
    void client.outbox.flush();
  }
}

export function getDiagnosticAccount(): string | null {
  return account;
}

export function isDiagnosticReady(): boolean {
  return client !== null;
}

export function flushDiagnostics(): Promise<void> {
  if (client === null) {
    return Promise.resolve();
  }
  client.router.flushStages();
  return client.outbox.flush();
}

// The page's outbox, for tests and the benchmark.
export function diagnosticOutbox(): Outbox | null {
  return client?.outbox ?? null;
}
