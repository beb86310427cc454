// The events a page with analytics records as it starts: "app_opened" with the machine it
// runs on, the previous crash (once per report) and the alive checkpoints.
import { z } from 'zod';

import { buildSettings } from '../api/buildSettings';
import type { RuntimeEnvironment } from '../bootstrap/pageServices';
import { invoke } from '../bridge';
import { frameKeys, localArea, type StorageArea } from '../storage';

type Track = (name: string, properties: Record<string, unknown>) => void;

const environmentSchema = z.strictObject({
  architecture: z.string().transform((text) => text.trim()).pipe(z.string().min(1).max(40)),
  deviceModel: z.string().min(1).max(120).nullable(),
  logicalCpuCount: z.int().min(1).nullable(),
  memoryMb: z.int().min(1).nullable(),
  osName: z.string().min(1).max(40),
  osVersion: z.string().min(1).max(80).nullable(),
});

// The environment as "app_opened" properties; rejects when it fails its check.
export async function readRuntimeEnvironment(
  read: () => Promise<unknown> = () => invoke('get_desktop_runtime_environment'),
): Promise<RuntimeEnvironment> {
  const environment = environmentSchema.parse(await read());
  return {
    architecture: environment.architecture,
    device_model: environment.deviceModel,
    logical_cpu_count: environment.logicalCpuCount,
    memory_mb: environment.memoryMb,
    os_name: environment.osName,
    os_version: environment.osVersion,
  };
}

// Without a checked environment the event has no properties at all.
export function recordAppOpened(environment: RuntimeEnvironment, userAgent: string, record: Track): void {
  if (Object.keys(environment).length === 0) {
    record('app_opened', {});
    return;
  }
  record('app_opened', { ...environment, webview_user_agent: userAgent.slice(0, 320) });
}

const NO_PATHS = /^(?!.*(?:\/|\\|file:\/\/|http:\/\/|https:\/\/)).*$/;
const crashText = z.string().min(1).max(180).regex(NO_PATHS).nullable();
const crashSchema = z
  .strictObject({
    crashedAppVersion: z.string().min(1).max(40).regex(/^[^/\\]*$/).nullable(),
    crashedThreadFrame: crashText,
    exceptionType: crashText,
    reportFormat: z.enum(['crash', 'ips']),
    reportId: z.string().regex(/^[0-9a-f]{16}$/),
    terminationReason: crashText,
  })
  .refine((summary) => summary.exceptionType !== null || summary.terminationReason !== null);

export async function reportPreviousCrash(
  record: Track,
  read: () => Promise<unknown> = () =>
    invoke('get_recent_desktop_crash_summary', { buildChannel: buildSettings().channel }),
  area: StorageArea = localArea,
): Promise<void> {
  const answer = await read();
  if (answer === null) {
    return;
  }
  const summary = crashSchema.safeParse(answer);
  if (!summary.success || area.read(frameKeys.lastUploadedCrashReport) === summary.data.reportId) {
    return;
  }
  record('desktop_previous_crash_summary', {
    crashed_app_version: summary.data.crashedAppVersion,
    crashed_thread_frame: summary.data.crashedThreadFrame,
    exception_type: summary.data.exceptionType,
    report_format: summary.data.reportFormat,
    termination_reason: summary.data.terminationReason,
  });
  area.write(frameKeys.lastUploadedCrashReport, summary.data.reportId);
}

export function recordStartupCheckpoint(
  elapsedMs: number,
  visibility: DocumentVisibilityState | string,
  record: Track,
): void {
  record('desktop_startup_checkpoint', {
    elapsed_ms: elapsedMs,
    stage: elapsedMs < 30_000 ? 'alive_10s' : 'alive_30s',
    visibility_state: ['visible', 'hidden', 'prerender'].includes(visibility) ? visibility : 'unknown',
  });
}
