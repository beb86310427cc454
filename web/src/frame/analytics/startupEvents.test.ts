import { describe, expect, it } from 'vitest';

import { createFakeBridge } from '../bridge';

import {
  readRuntimeEnvironment,
  recordAppOpened,
  recordStartupCheckpoint,
  reportPreviousCrash,
} from './startupEvents';

const environment = {
  architecture: ' arm64 ',
  deviceModel: null,
  logicalCpuCount: 8,
  memoryMb: 16_384,
  osName: 'Linux',
  osVersion: '6.1',
};

describe('the runtime environment', () => {
  it('becomes snake-case properties when it passes its check', async () => {
    expect(await readRuntimeEnvironment(async () => environment)).toEqual({
      architecture: 'arm64',
      device_model: null,
      logical_cpu_count: 8,
      memory_mb: 16_384,
      os_name: 'Linux',
      os_version: '6.1',
    });
  });

  it('sends every text trimmed, measured after trimming', async () => {
    const padded = {
      architecture: ` ${'a'.repeat(40)} `,
      deviceModel: `\t${'m'.repeat(120)}\n`,
      logicalCpuCount: null,
      memoryMb: null,
      osName: ' linux ',
      osVersion: ` ${'1'.repeat(80)} `,
    };
    expect(await readRuntimeEnvironment(async () => padded)).toEqual({
      architecture: 'a'.repeat(40),
      device_model: 'm'.repeat(120),
      logical_cpu_count: null,
      memory_mb: null,
      os_name: 'linux',
      os_version: '1'.repeat(80),
    });
  });

  it.each([
    ['an extra key', { ...environment, gpu: 'x' }],
    ['a missing key', { ...environment, osVersion: undefined }],
    ['a zero CPU count', { ...environment, logicalCpuCount: 0 }],
    ['memory 0', { ...environment, memoryMb: 0 }],
    ['an empty osName', { ...environment, osName: '' }],
    ['a blank osVersion', { ...environment, osVersion: '  ' }],
    ['a blank architecture', { ...environment, architecture: '  ' }],
    ['a device model of 121 characters', { ...environment, deviceModel: 'm'.repeat(121) }],
    ['null', null],
  ])('is refused as a whole with %s', async (_label, value) => {
    await expect(readRuntimeEnvironment(async () => value)).rejects.toThrow();
  });

  it('"app_opened" without it has no properties at all', () => {
    const recorded: unknown[] = [];
    recordAppOpened({}, 'agent', (name, properties) => recorded.push([name, properties]));
    recordAppOpened({ os_name: 'Linux' }, 'a'.repeat(400), (name, properties) => recorded.push([name, properties]));
    expect(recorded).toEqual([
      ['app_opened', {}],
      ['app_opened', { os_name: 'Linux', webview_user_agent: 'a'.repeat(320) }],
    ]);
  });
});

// A storage over a map that can be made to throw on reads or writes, recording every step.
function crashStorage(stored: string | null = null) {
  const steps: string[] = [];
  const failing = { read: false, write: false };
  let value = stored;
  const storage = {
    getItem: (key: string) => {
      steps.push(`read ${key}`);
      if (failing.read) {
        throw new Error('storage is refused');
      }
      return value;
    },
    setItem: (key: string, text: string) => {
      steps.push(`write ${key}=${text}`);
      if (failing.write) {
        throw new Error('storage is full');
      }
      value = text;
    },
  };
  return { storage, steps, failing, value: () => value };
}

describe('the previous crash', () => {
  const summary = {
    crashedAppVersion: '3.1.0',
    crashedThreadFrame: 'zorlan_main',
    exceptionType: 'EXC_BAD_ACCESS',
    reportFormat: 'ips',
    reportId: '0123456789abcdef',
    terminationReason: null,
  };
  const KEY = 'desktop:last-uploaded-crash-report';

  function reporter(area = crashStorage(), ready = () => true) {
    const recorded: unknown[] = [];
    const record = (name: string, properties: Record<string, unknown>) => {
      area.steps.push(`track ${name}`);
      recorded.push([name, properties]);
    };
    const report = (answer: unknown) =>
      reportPreviousCrash(record, async () => answer, () => area.storage, ready);
    return { recorded, report, area };
  }

  it('stores the id before the event and sends each report once', async () => {
    const { recorded, report, area } = reporter();
    await report(summary);
    await report(summary);
    expect(recorded).toEqual([
      [
        'desktop_previous_crash_summary',
        {
          crashed_app_version: '3.1.0',
          crashed_thread_frame: 'zorlan_main',
          exception_type: 'EXC_BAD_ACCESS',
          report_format: 'ips',
          termination_reason: null,
        },
      ],
    ]);
    expect(area.steps).toEqual([
      `read ${KEY}`,
      `write ${KEY}=0123456789abcdef`,
      'track desktop_previous_crash_summary',
      `read ${KEY}`,
    ]);

    await report({ ...summary, reportId: 'fedcba9876543210' });
    expect(recorded).toHaveLength(2);
    expect(area.value()).toBe('fedcba9876543210');
  });

  it.each([
    ['reading', 'read'],
    ['writing', 'write'],
  ] as const)('sends nothing when %s storage throws', async (_label, step) => {
    const area = crashStorage();
    area.failing[step] = true;
    const { recorded, report } = reporter(area);
    await report(summary);
    expect(recorded).toEqual([]);
  });

  it('neither sends nor stores when analytics is not ready', async () => {
    const { recorded, report, area } = reporter(crashStorage(), () => false);
    await report(summary);
    expect(recorded).toEqual([]);
    expect(area.steps).toEqual([]);
  });

  it('sends texts trimmed, measured after trimming', async () => {
    const { recorded, report } = reporter();
    await report({
      ...summary,
      crashedAppVersion: ` ${'9'.repeat(40)} `,
      exceptionType: `  ${'E'.repeat(180)}\t`,
      terminationReason: ' SIGNAL ',
    });
    expect(recorded).toEqual([
      [
        'desktop_previous_crash_summary',
        expect.objectContaining({
          crashed_app_version: '9'.repeat(40),
          exception_type: 'E'.repeat(180),
          termination_reason: 'SIGNAL',
        }),
      ],
    ]);
  });

  it.each([
    ['a path in the frame', { crashedThreadFrame: '/usr/lib/x' }],
    ['a backslash in the version', { crashedAppVersion: '1\\2' }],
    ['a web address', { exceptionType: 'see https://example.invalid' }],
    ['no exception and no reason', { exceptionType: null, terminationReason: null }],
    ['a blank exception only', { exceptionType: '   ', terminationReason: null }],
    ['an upper-case report id', { reportId: '0123456789ABCDEF' }],
    ['a 15-digit report id', { reportId: '0123456789abcde' }],
    ['a frame of 181 characters', { crashedThreadFrame: 'f'.repeat(181) }],
    ['another format', { reportFormat: 'txt' }],
    ['an extra key', { reportPath: 'x' }],
  ])('is not sent with %s', async (_label, change) => {
    const { recorded, report, area } = reporter();
    await report({ ...summary, ...change });
    expect(recorded).toEqual([]);
    expect(area.steps).toEqual([]);
  });

  it('asks for the summary of published builds, whatever the build channel', async () => {
    const bridge = createFakeBridge();
    bridge.handle('get_recent_desktop_crash_summary', () => null);
    await reportPreviousCrash(() => {});
    expect(bridge.callsTo('get_recent_desktop_crash_summary')).toEqual([{ buildChannel: 'prod' }]);
    bridge.uninstall();
  });

  it('is not sent for a null answer', async () => {
    const { recorded, report } = reporter();
    await report(null);
    expect(recorded).toEqual([]);
  });
});

describe('the start-up checkpoint', () => {
  it.each([
    [10_000, 'hidden', 'alive_10s', 'hidden'],
    [30_000, 'visible', 'alive_30s', 'visible'],
    [10_000, 'prerender', 'alive_10s', 'prerender'],
    [30_000, 'unloaded', 'alive_30s', 'unknown'],
  ])('at %i ms with the page %s: %s, %s', (elapsed, visibility, stage, reported) => {
    const recorded: unknown[] = [];
    recordStartupCheckpoint(elapsed, visibility, (name, properties) =>
      recorded.push([name, properties]),
    );
    expect(recorded).toEqual([
      ['desktop_startup_checkpoint', { elapsed_ms: elapsed, stage, visibility_state: reported }],
    ]);
  });
});
