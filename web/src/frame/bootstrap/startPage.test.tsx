// @vitest-environment jsdom
import { act } from '@testing-library/react';
import { type ComponentType, useEffect } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { createLocaleStore } from '../i18n/localeStore';
import { absentPageServices, type PageServices } from './pageServices';
import { DIAGNOSTIC_EVENT } from './rendererDiagnostics';
import { STARTUP_CHECKPOINTS_MS, startPage } from './startPage';

type Spied = { [K in keyof PageServices]: ReturnType<typeof vi.fn> & PageServices[K] };

function spiedServices(): Spied {
  const spied = {} as Record<string, unknown>;
  for (const [name, absent] of Object.entries(absentPageServices)) {
    spied[name] = vi.fn(absent as (...args: unknown[]) => unknown);
  }
  return spied as Spied;
}

// A window of the page's own, so listeners of one case never reach another.
function pageWindow() {
  const timers: Array<{ delay: number; run: () => void }> = [];
  const target = Object.assign(new EventTarget(), {
    navigator: { userAgent: 'U'.repeat(400) },
    performance: { now: () => 10_004.4 },
    setTimeout: (run: () => void, delay: number) => timers.push({ run, delay }),
  });
  return { window: target as unknown as Window, timers };
}

describe('page start', () => {
  let bridge: FakeBridge;
  let root: Root | undefined;
  let services: Spied;
  let container: HTMLElement;

  beforeEach(() => {
    // Diagnostic resends run on the global timers; faked, one case's resends never reach the
    // next case's bridge.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    services = spiedServices();
    container = document.createElement('div');
    document.body.append(container);
  });
  afterEach(() => {
    act(() => root?.unmount());
    root = undefined;
    container.remove();
    bridge.uninstall();
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function start(
    search: string,
    label: string,
    viewFor = (kind: string): ComponentType | Promise<ComponentType> =>
      function View() {
        return <div data-view={kind} />;
      },
  ) {
    bridge = createFakeBridge({ label });
    bridge.handle('get_settings', () => ({ locale: 'ko' }));
    const page = pageWindow();
    const locale = createLocaleStore(document);
    let started!: ReturnType<typeof startPage>;
    await act(async () => {
      started = startPage({
        search,
        window: page.window,
        document,
        container,
        desktopHost: true,
        services,
        locale,
        viewFor,
      });
      await bridge.settle();
    });
    root = started.root;
    return { ...page, started, locale };
  }

  const MAIN = [
    'startAnalytics',
    'startDiagnosticsOutbox',
    'installSuperpowerAnalyticsBridge',
    'recordAppOpened',
    'reportPreviousCrash',
    'startDeviceSocket',
  ];
  const REPORT = ['startAnalytics', 'recordAppOpened', 'reportPreviousCrash'];

  it.each([
    // query, window label, view mounted, start-up tasks run, renderer diagnostics installed
    ['', 'main', 'main', MAIN, true],
    ['?unknown', 'main', 'main', MAIN, true],
    ['?report', 'report', 'report', REPORT, false],
    ['?ask', 'ask', 'ask', [], false],
    ['?ask&pet', 'ask', 'ask', [], false],
    ['?pet', 'pet', 'pet', [], true],
    ['?screensaver', 'screensaver', 'screensaver', [], true],
    ['?reminder', 'reminder', 'reminder', [], false],
    ['?assistant-tutorial', 'assistant-tutorial', 'assistant-tutorial', [], false],
  ])('%j mounts %s', async (search, label, view, tasks, diagnostics) => {
    const { window, timers, locale } = await start(search, label);

    expect(container.querySelector('[data-view]')?.getAttribute('data-view')).toBe(view);
    const ran = Object.entries(services)
      .filter(([name, spy]) => spy.mock.calls.length > 0 && MAIN.includes(name))
      .map(([name]) => name);
    expect(ran.sort()).toEqual([...tasks].sort());
    expect(timers.map((timer) => timer.delay)).toEqual(
      tasks.includes('reportPreviousCrash') ? [...STARTUP_CHECKPOINTS_MS] : [],
    );
    expect(locale.state().locale).toBe('ko');

    window.dispatchEvent(new ErrorEvent('error', { error: new Error('late failure') }));
    await bridge.settle();
    const reported = bridge.emitted.filter((emit) => emit.event === DIAGNOSTIC_EVENT);
    expect(reported.length > 0).toBe(diagnostics);
  });

  it.each([
    ['', 'main'],
    ['?pet', 'pet'],
    ['?reminder', 'reminder'],
  ])('hands the query %j to the identity session start', async (search, label) => {
    await start(search, label);
    expect(services.startIdentitySession).toHaveBeenCalledExactlyOnceWith(search);
  });

  it('records "app_opened" with the environment and the user agent cut to 320', async () => {
    services.readRuntimeEnvironment.mockResolvedValue({ osVersion: '12' });
    await start('', 'main');
    expect(services.recordAppOpened).toHaveBeenCalledWith({ osVersion: '12' }, 'U'.repeat(320));
  });

  it('records each checkpoint with its own delay and the visibility when it fires', async () => {
    const { timers } = await start('?report', 'report');
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    timers.forEach((timer) => timer.run());
    expect(services.recordStartupCheckpoint.mock.calls).toEqual([
      [10_000, 'hidden'],
      [30_000, 'hidden'],
    ]);
    visibility.mockRestore();
  });

  it('mounts a view from a chunk of its own as soon as its script arrives', async () => {
    let arrive!: (view: ComponentType) => void;
    const chunk = new Promise<ComponentType>((resolve) => {
      arrive = resolve;
    });
    let effects = 0;
    function PetView() {
      useEffect(() => {
        effects += 1;
      }, []);
      return <div data-view="pet" />;
    }
    await start('?pet', 'pet', () => chunk);
    expect(container.childElementCount).toBe(0);

    // No timer runs: the view and its effects are in place without any wait of React's own.
    await act(async () => {
      arrive(PetView);
      await chunk;
    });
    expect(container.querySelector('[data-view="pet"]')).not.toBeNull();
    expect(effects).toBeGreaterThan(0);
  });

  it('mounts the view even when every start-up task fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const name of ['startAnalytics', 'startDiagnosticsOutbox', 'recordAppOpened'] as const) {
      services[name].mockImplementation(() => {
        throw new Error(`${name} failed`);
      });
    }
    for (const name of [
      'installSuperpowerAnalyticsBridge',
      'reportPreviousCrash',
      'startDeviceSocket',
      'readRuntimeEnvironment',
    ] as const) {
      services[name].mockRejectedValue(new Error(`${name} failed`));
    }
    await start('', 'main');
    expect(container.querySelector('[data-view="main"]')).not.toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      '[device-socket] failed to start',
      expect.any(Error),
    );
  });
});

describe('the runtime environment read', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    // how the read ends, when "app_opened" is recorded (ms)
    ['fails', () => Promise.reject(new Error('not found')), 0],
    ['does not answer within 1000 ms', () => new Promise<never>(() => {}), 1000],
    [
      'answers after 1000 ms',
      () => new Promise((resolve) => setTimeout(() => resolve({ osName: 'linux' }), 1500)),
      1000,
    ],
  ])('that %s gives empty properties', async (_name, read, recordedAt) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const bridge = createFakeBridge();
    const services = spiedServices();
    services.readRuntimeEnvironment.mockImplementation(read);
    const container = document.createElement('div');
    const { root } = startPage({
      search: '?report',
      window: pageWindow().window,
      document,
      container,
      desktopHost: false,
      services,
      locale: createLocaleStore(document),
      viewFor: () => () => null,
    });
    if (recordedAt > 0) {
      await vi.advanceTimersByTimeAsync(recordedAt - 1);
      expect(services.recordAppOpened).not.toHaveBeenCalled();
    }
    await vi.advanceTimersByTimeAsync(1);
    expect(services.recordAppOpened).toHaveBeenCalledWith({}, 'U'.repeat(320));
    // A late answer changes nothing.
    await vi.advanceTimersByTimeAsync(1000);
    expect(services.recordAppOpened).toHaveBeenCalledOnce();
    root.unmount();
    bridge.uninstall();
  });
});
