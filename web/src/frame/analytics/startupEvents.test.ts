import { describe, expect, it } from 'vitest';

import { memoryArea } from '../diagnostics/testing/memoryArea';
import { readRuntimeEnvironment, recordAppOpened, reportPreviousCrash } from './startupEvents';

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

  it.each([
    ['an extra key', { ...environment, gpu: 'x' }],
    ['a zero CPU count', { ...environment, logicalCpuCount: 0 }],
    ['a blank architecture', { ...environment, architecture: '  ' }],
  ])('is refused with %s', async (_label, value) => {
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

describe('the previous crash', () => {
  const summary = {
    crashedAppVersion: '3.1.0',
    crashedThreadFrame: 'zorlan_main',
    exceptionType: 'EXC_BAD_ACCESS',
    reportFormat: 'ips',
    reportId: '0123456789abcdef',
    terminationReason: null,
  };

  it('is recorded once per report', async () => {
    const area = memoryArea();
    const recorded: unknown[] = [];
    const record = (name: string, properties: Record<string, unknown>) => recorded.push([name, properties]);
    await reportPreviousCrash(record, async () => summary, area);
    await reportPreviousCrash(record, async () => summary, area);
    expect(recorded).toEqual([
      ['desktop_previous_crash_summary', {
        crashed_app_version: '3.1.0',
        crashed_thread_frame: 'zorlan_main',
        exception_type: 'EXC_BAD_ACCESS',
        report_format: 'ips',
        termination_reason: null,
      }],
    ]);
  });

  it.each([
    ['a path in the frame', { crashedThreadFrame: '/usr/lib/x' }],
    ['a web address', { exceptionType: 'see https://example.invalid' }],
    ['no exception and no reason', { exceptionType: null, terminationReason: null }],
    ['an upper-case report id', { reportId: '0123456789ABCDEF' }],
  ])('is not recorded with %s', async (_label, change) => {
    const recorded: unknown[] = [];
    await reportPreviousCrash(() => recorded.push(1), async () => ({ ...summary, ...change }), memoryArea());
    expect(recorded).toEqual([]);
  });
});
