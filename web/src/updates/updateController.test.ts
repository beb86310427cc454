import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { updaterSide } from './testing';
import { UpdateController } from './updateController';

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);
const DAY = 86_400_000;
const OFFER = { rid: 7, version: '3.1.2' };
const FULL_INSTALL = {
  messages: [
    { phase: 'downloading', downloaded: 0, total: 100 },
    { phase: 'downloading', downloaded: 100, total: 100, extra: 'ignored' },
    { phase: 'verifying' },
    { phase: 'extracting' },
    { phase: 'replacing' },
  ],
};

function setUp(runningVersion?: string) {
  const side = updaterSide(runningVersion);
  const controller = new UpdateController(side.deps);
  return { side, controller };
}

async function at(ms: number) {
  vi.setSystemTime(T0 + ms);
  await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('UpdateController: a first launch that installs', () => {
  it('goes through every phase, keeps the record while installing and offers the relaunch', async () => {
    const { side, controller } = setUp();
    side.offers.push(OFFER);
    const seen: unknown[] = [];
    side.installs.push({
      messages: FULL_INSTALL.messages.map((message) => {
        seen.push(message);
        return message;
      }),
    });
    let recordWhileInstalling: unknown = undefined;
    side.deps.invoke = async (command, args) => {
      if (command === 'install_cached_update') {
        recordWhileInstalling = side.records.read();
        expect(args).toEqual({ rid: 7, onEvent: { channelId: 'c' } });
      }
      return side.answer(command, args);
    };

    await controller.start();

    expect(recordWhileInstalling).toEqual({ version: '3.1.2', firstFailedAt: null, pendingInstall: true });
    expect(side.records.read()).toBeNull();
    expect(controller.snapshot().prompt).toEqual({ version: '3.1.2', kind: 'ready' });
    expect(side.calls.map((call) => call.command)).toEqual([
      'plugin:app|version',
      'plugin:updater|check',
      'install_cached_update',
      'plugin:resources|close',
    ]);
    expect(side.calls[1].args).toEqual({ timeout: 30_000 });
    expect(side.failures()).toEqual([]);
    // Ready: nothing checks again in this page.
    controller.tick();
    await controller.check('manual');
    expect(side.checks()).toBe(1);
  });

  it('tells the running version for the release notices', async () => {
    const { side } = setUp('3.1.1');
    const told: string[] = [];
    const controller = new UpdateController({ ...side.deps, onRunningVersion: (v) => told.push(v) });
    await controller.start();
    expect(told).toEqual(['3.1.1']);
  });
});

describe('UpdateController: retries', () => {
  it('spaces network failures 60, 300, 900 and then 1,800 seconds apart, jitter included', async () => {
    const { side, controller } = setUp();
    for (let failure = 0; failure < 5; failure += 1) {
      side.offers.push(new Error(failure % 2 === 0 ? 'error sending request' : 'error sending request for url (https://feed.example/latest.json)'));
    }
    await controller.start();
    expect(side.failures()[0]).toMatchObject({ error_code: 'network', next_retry_delay_ms: 66_000, stage: 'check', trigger: 'launch' });

    let elapsed = 0;
    let checks = 1;
    for (const delay of [66_000, 330_000, 990_000, 1_980_000]) {
      await at(elapsed + delay - 1);
      await controller.check('focus');
      expect(side.checks()).toBe(checks);
      elapsed += delay;
      await at(elapsed);
      await controller.check('timer');
      checks += 1;
      expect(side.checks()).toBe(checks);
    }
    // The same failure is reported again only once 30 minutes have passed.
    expect(side.failures().map((report) => [report.retry_count, report.next_retry_delay_ms])).toEqual([
      [0, 66_000],
      [4, 1_980_000],
    ]);
    // No version was offered: no record, no prompt.
    expect(side.records.read()).toBeNull();
    expect(controller.snapshot().prompt).toBeNull();
  });

  it.each<[string, boolean]>([
    ['404 Not Found', false],
    ['503 Service Unavailable', true],
    ['429 Too Many Requests', true],
    ['408 Request Timeout', true],
  ])('an installation answered %s is retried: %s', async (status, retried) => {
    const { side, controller } = setUp();
    side.offers.push(OFFER);
    side.installs.push({
      messages: [{ phase: 'downloading', downloaded: 10, total: 100 }],
      error: `Download request failed with status: ${status}`,
    });
    await controller.start();
    const [report] = side.failures();
    expect(report).toMatchObject({
      error_code: 'http_error',
      http_status: Number(status.slice(0, 3)),
      stage: 'download',
      downloaded_bytes: 10,
      total_bytes: 100,
      target_version: '3.1.2',
      retry_count: 0,
      next_retry_delay_ms: retried ? 66_000 : null,
    });
    expect(side.records.read()).toEqual({ version: '3.1.2', firstFailedAt: T0, pendingInstall: false });
    expect(side.dialogs()).toHaveLength(retried ? 0 : 1);
    // A blocked version waits a day for the timer; a retried one only its delay.
    side.offers.push(null);
    await at(66_000);
    await controller.check('timer');
    expect(side.checks()).toBe(retried ? 2 : 1);
  });

  it('keeps the failure report properties in their order', async () => {
    const { side, controller } = setUp();
    side.offers.push(new Error('Operation timed out'));
    await controller.start();
    expect(Object.keys(side.failures()[0])).toEqual([
      'attempt_id', 'target_version', 'stage', 'error_code', 'error_detail', 'http_status',
      'elapsed_ms', 'stage_elapsed_ms', 'downloaded_bytes', 'total_bytes', 'retry_count',
      'trigger', 'next_retry_delay_ms',
    ]);
  });
});

describe('UpdateController: blocked failures and the recovery dialog', () => {
  it('retries a signature failure once, then blocks the version and a re-offer stops at "available"', async () => {
    const { side, controller } = setUp();
    side.offers.push(OFFER, OFFER, OFFER);
    side.installs.push({ messages: [{ phase: 'verifying' }], error: 'Signature verification failed' });
    side.installs.push({ messages: [{ phase: 'verifying' }], error: 'Signature verification failed' });
    await controller.start();
    expect(side.failures()[0]).toMatchObject({ error_code: 'signature_invalid', stage: 'verify', next_retry_delay_ms: 66_000 });
    expect(side.dialogs()).toHaveLength(0);

    await at(66_000);
    await controller.check('timer');
    expect(side.failures()[1]).toMatchObject({ error_code: 'signature_invalid', next_retry_delay_ms: null, retry_count: 1 });
    expect(side.dialogs()).toHaveLength(1);
    expect(side.dialogs()[0].args).toMatchObject({
      title: 'Update paused',
      message: 'signature text',
      kind: 'warning',
      okButtonLabel: 'Retry',
      cancelButtonLabel: 'Later',
    });

    // Focus changes do not check a blocked version; a release notice does, and stops early.
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.checks()).toBe(2);
    controller.onReleaseNotice();
    await vi.advanceTimersByTimeAsync(16_000);
    expect(side.checks()).toBe(3);
    expect(side.calls.filter((call) => call.command === 'install_cached_update')).toHaveLength(2);
    expect(side.failures()).toHaveLength(2);
    // The resource of the refused offer is still released.
    expect(side.calls.filter((call) => call.command === 'plugin:resources|close')).toHaveLength(3);
  });

  it('blocks a rollback failure at once and its dialog sends the user to the website', async () => {
    const { side, controller } = setUp();
    side.offers.push(OFFER);
    side.installs.push({ messages: [{ phase: 'replacing' }], error: 'Update rollback failed; original app backup retained' });
    side.dialogAnswers.push('Ok');
    await controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(side.failures()[0]).toMatchObject({ error_code: 'rollback_failed', stage: 'install', next_retry_delay_ms: null });
    expect(side.dialogs()[0].args).toMatchObject({ message: 'rollback text', okButtonLabel: 'Download installer' });
    expect(side.opened).toEqual(['https://corvelle.app/download']);
  });

  it('shows the dialog only in front, 5 seconds apart, and Retry checks at once', async () => {
    const { side, controller } = setUp();
    let inFront = false;
    side.deps.pageFocused = () => inFront;
    side.offers.push(OFFER);
    side.installs.push({ messages: [], error: 'No space left on device' });
    await controller.start();
    expect(side.dialogs()).toHaveLength(0);

    inFront = true;
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.dialogs()).toHaveLength(1);
    expect(side.dialogs()[0].args).toMatchObject({ message: 'disk text' });
    // Later: it comes back, but not within 5 seconds of closing.
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.dialogs()).toHaveLength(1);
    await at(5_000);
    side.dialogAnswers.push('Ok');
    side.offers.push(null);
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.dialogs()).toHaveLength(2);
    expect(side.checks()).toBe(2);
    // The manual check cleared the recovery: no more dialogs.
    await at(20_000);
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.dialogs()).toHaveLength(2);
  });
});

describe('UpdateController: quiet, offline and the failed prompt', () => {
  it('stays quiet a day after an answer with no update, except for release notices', async () => {
    const { side, controller } = setUp();
    await controller.start();
    for (const trigger of ['launch', 'focus', 'timer', 'online'] as const) {
      await controller.check(trigger);
    }
    expect(side.checks()).toBe(1);
    controller.onReleaseNotice();
    controller.onReleaseNotice();
    // 1 second plus half of 29 seconds, from the seeded randomness.
    await vi.advanceTimersByTimeAsync(15_499);
    expect(side.checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(side.checks()).toBe(2);
    expect(side.calls.at(-1)?.command).toBe('plugin:updater|check');
  });

  it('does nothing offline and checks when the browser is back online', async () => {
    const { side, controller } = setUp();
    side.setOnline(false);
    await controller.start();
    controller.tick();
    controller.onFocusOrVisibility(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(side.checks()).toBe(0);
    side.setOnline(true);
    controller.onOnline();
    await vi.advanceTimersByTimeAsync(0);
    expect(side.checks()).toBe(1);
    expect(side.calls.at(-1)?.args).toEqual({ timeout: 30_000 });
  });

  it('turns a version failing for a day into the failed prompt on the next tick', async () => {
    const { side, controller } = setUp();
    side.records.write({ version: '3.2.0', firstFailedAt: T0 - DAY + 20_000, pendingInstall: false });
    side.offers.push(new Error('Network request failed'));
    await controller.start();
    expect(controller.snapshot().prompt).toBeNull();
    await at(30_000);
    controller.tick();
    expect(controller.snapshot().prompt).toEqual({ version: '3.2.0', kind: 'failed' });
    const shown = controller.snapshot().prompt;
    controller.tick();
    expect(controller.snapshot().prompt).toBe(shown);
  });

  it('counts a pending install found at launch as a failure of that version', async () => {
    const { side, controller } = setUp('3.1.1');
    side.records.write({ version: '3.1.2', firstFailedAt: null, pendingInstall: true });
    await controller.start();
    expect(side.records.read()).toEqual({ version: '3.1.2', firstFailedAt: T0, pendingInstall: false });
  });

  it.each<[string, string, boolean]>([
    ['reached', '3.1.2', true],
    ['passed', '3.10.0', true],
    ['behind', '3.1.1', false],
  ])('removes the record at launch when the running version has %s it', async (_, running, removed) => {
    const { side, controller } = setUp(running);
    side.records.write({ version: '3.1.2', firstFailedAt: 5, pendingInstall: false });
    await controller.start();
    expect(side.records.read() === null).toBe(removed);
  });

  it('still checks when the version cannot be read', async () => {
    const { side, controller } = setUp();
    side.deps.invoke = (command, args) =>
      command === 'plugin:app|version' ? Promise.reject(new Error('no app')) : side.answer(command, args);
    await controller.start();
    expect(console.warn).toHaveBeenCalledWith('Could not reconcile update attempt', expect.any(Error));
    expect(side.checks()).toBe(1);
  });
});

describe('UpdateController: the user action', () => {
  async function readyController() {
    const made = setUp();
    made.side.offers.push(OFFER);
    await made.controller.start();
    return made;
  }

  it('closes the Ask window before restarting', async () => {
    const { side, controller } = await readyController();
    const order: string[] = [];
    side.deps.closeAsk = vi.fn(async () => void order.push('ask closed'));
    side.deps.invoke = (command, args) => {
      order.push(command);
      return side.answer(command, args);
    };
    await controller.runUpdate('desktop_pet');
    expect(order).toEqual(['ask closed', 'plugin:process|restart']);
    expect(side.tracked).toContainEqual(['update_click', { source: 'desktop_pet' }]);
    expect(side.opened).toEqual([]);
    expect(controller.snapshot().actionRunning).toBe(false);
  });

  it('sends the user to the website when the Ask commands fail, and reports it', async () => {
    const { side, controller } = await readyController();
    side.deps.closeAsk = () => Promise.reject('Command request_ask_close not found');
    await controller.runUpdate();
    expect(side.calls.some((call) => call.command === 'plugin:process|restart')).toBe(false);
    expect(side.opened).toEqual(['https://corvelle.app/download']);
    expect(side.failures()).toEqual([
      expect.objectContaining({ trigger: 'manual', stage: 'unknown', target_version: '3.1.2', next_retry_delay_ms: null }),
    ]);
  });

  it('opens the website for a failed prompt, one action at a time', async () => {
    const { side, controller } = setUp();
    side.records.write({ version: '3.2.0', firstFailedAt: T0 - DAY, pendingInstall: false });
    await controller.start();
    const first = controller.runUpdate('desktop_pet');
    expect(controller.snapshot().actionRunning).toBe(true);
    await controller.runUpdate('main_app');
    await first;
    expect(side.opened).toEqual(['https://corvelle.app/download']);
    expect(side.tracked).toEqual([['update_official_website_click', { source: 'desktop_pet' }]]);
  });
});
