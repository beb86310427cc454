// A renderer diagnostic raised in the pet window travels to the main window, through its
// analytics and diagnostics, and is uploaded as one record.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import type { DiagnosticBatch } from '../diagnostics/outbox';
import { linkWindows } from '../testing/linkedWindows';

function fakeWindow() {
  const target = new EventTarget();
  return Object.assign(target, { document: { visibilityState: 'visible' } });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it('a window error in the pet window reaches the intake through the main window', async () => {
  const links = linkWindows();
  const batches: DiagnosticBatch[] = [];
  const mainWindow = fakeWindow();
  const main = await links.open('main', async () => {
    const diagnostics = await import('../diagnostics');
    diagnostics.initDiagnosticClient({
      search: '',
      target: mainWindow as unknown as Window,
      send: async (batch) => {
        batches.push(batch);
        return { status: 200, body: { acceptedIds: batch.events.map((e) => e.id) }, retryAfterMs: null };
      },
    });
    const analytics = await import('./index');
    await analytics.initAnalytics({ search: '' });
    const { installRendererLifecycleDiagnostics } = await import('../bootstrap/rendererDiagnostics');
    const { absentPageServices } = await import('../bootstrap/pageServices');
    installRendererLifecycleDiagnostics('main', {
      services: { ...absentPageServices, ...analytics.analyticsPageServices },
      window: mainWindow as unknown as Window,
      document: mainWindow.document as unknown as Document,
    });
    return { analytics };
  });
  const petWindow = fakeWindow();
  await links.open('pet', async () => {
    const { installRendererLifecycleDiagnostics } = await import('../bootstrap/rendererDiagnostics');
    const { absentPageServices } = await import('../bootstrap/pageServices');
    installRendererLifecycleDiagnostics('pet', {
      services: absentPageServices,
      window: petWindow as unknown as Window,
      document: petWindow.document as unknown as Document,
    });
  });
  await links.settle();

  main.page.analytics.identifyAnalyticsUser({ uid: 'uid-1' });
  petWindow.dispatchEvent(Object.assign(new Event('error'), { error: new TypeError('boom') }));
  await links.settle();
  mainWindow.dispatchEvent(new Event('online'));
  await links.settle();

  const records = batches.flatMap((batch) => batch.events);
  expect(records).toHaveLength(1);
  expect(records[0]).toMatchObject({
    name: 'renderer_lifecycle_diagnostic',
    accountUid: null,
    properties: { signal: 'window_error', error_name: 'TypeError', webview_route: 'pet' },
  });
  // The acknowledgement stops the pet window's resends.
  await vi.advanceTimersByTimeAsync(5_000);
  expect(links.sent.filter((e) => e.event === 'renderer-lifecycle://diagnostic')).toHaveLength(1);
});

it("a signed-in pet window's record is uploaded under the account the main window has", async () => {
  const links = linkWindows();
  const batches: DiagnosticBatch[] = [];
  const mainWindow = fakeWindow();
  const main = await links.open('main', async () => {
    const diagnostics = await import('../diagnostics');
    diagnostics.initDiagnosticClient({
      search: '',
      target: mainWindow as unknown as Window,
      send: async (batch) => {
        batches.push(batch);
        return { status: 200, body: { acceptedIds: batch.events.map((e) => e.id) }, retryAfterMs: null };
      },
    });
    const analytics = await import('./index');
    await analytics.initAnalytics({ search: '' });
    const bootstrap = await import('../bootstrap/rendererDiagnostics');
    const { absentPageServices } = await import('../bootstrap/pageServices');
    bootstrap.installRendererLifecycleDiagnostics('main', {
      services: { ...absentPageServices, ...analytics.analyticsPageServices },
      window: mainWindow as unknown as Window,
      document: mainWindow.document as unknown as Document,
    });
    return { analytics, observer: bootstrap.rendererLifecycleObserver()! };
  });
  const petWindow = fakeWindow();
  await links.open('pet', async () => {
    const bootstrap = await import('../bootstrap/rendererDiagnostics');
    const { absentPageServices } = await import('../bootstrap/pageServices');
    bootstrap.installRendererLifecycleDiagnostics('pet', {
      services: absentPageServices,
      window: petWindow as unknown as Window,
      document: petWindow.document as unknown as Document,
    });
    // The pet surface's owner names its account; the renderer mounts under it.
    const observer = bootstrap.rendererLifecycleObserver()!;
    observer.parent = { account_uid: 'uid-1', pet_count: 1, pet_enabled: true, pet_id: 'p1' };
    observer.mount(() => ({
      pet_id: 'p1',
      display_attempt_id: null,
      source_slot: null,
      attempt_finished: true,
    }));
  });
  await links.settle();
  main.page.analytics.identifyAnalyticsUser({ uid: 'uid-1' });
  // The main window's shell keeps its own parent snapshot on the signed-in account.
  main.page.observer.parent = {
    account_uid: 'uid-1',
    pet_count: 1,
    pet_enabled: true,
    pet_id: 'p1',
  };

  petWindow.dispatchEvent(Object.assign(new Event('error'), { error: new TypeError('boom') }));
  await links.settle();
  mainWindow.dispatchEvent(new Event('online'));
  await links.settle();

  const records = batches.flatMap((batch) => batch.events);
  expect(records).toHaveLength(1);
  expect(records[0]).toMatchObject({
    name: 'renderer_lifecycle_diagnostic',
    accountUid: 'uid-1',
    properties: { signal: 'window_error', webview_route: 'pet' },
  });
});
