// The events a page with analytics records as it starts: "app_opened" with the machine it
// runs on, the previous crash (once per report) and the alive checkpoints.
import { z } from 'zod';

import type { RuntimeEnvironment } from '../bootstrap/pageServices';
import { invoke } from '../bridge';
import { frameKeys } from '../storage';
import { isAnalyticsReady } from './pageAnalytics';

type Track = (name: string, properties: Record<string, unknown>) => void;
type CrashStorage = Pick<Storage, 'getItem' | 'setItem'>;

// Only published builds' crashes are summarised, whatever this build's own channel.
const CRASH_REPORT_CHANNEL = 'prod';

// Trimmed first; the trimmed text is measured (UTF-16 units) and is what is sent.
const trimmedText = (max: number) =>
  z
    .string()
    .transform((text) => text.trim())
    .pipe(z.string().min(1).max(max));

const environmentSchema = z.strictObject({
  architecture: trimmedText(40),
  deviceModel: trimmedText(120).nullable(),
  logicalCpuCount: z.int().min(1).nullable(),
  memoryMb: z.int().min(1).nullable(),
  osName: trimmedText(40),
  osVersion: trimmedText(80).nullable(),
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

// No "/" and no "\": no path and no address leaves the machine.
const withoutPaths = (max: number) => trimmedText(max).pipe(z.string().regex(/^[^/\\]*$/));
const crashText = withoutPaths(180).nullable();
const crashSchema = z
  .strictObject({
    crashedAppVersion: withoutPaths(40).nullable(),
    crashedThreadFrame: crashText,
    exceptionType: crashText,
    reportFormat: z.enum(['crash', 'ips']),
    reportId: z.string().regex(/^[0-9a-f]{16}$/),
    terminationReason: crashText,
  })
  .refine((summary) => summary.exceptionType !== null || summary.terminationReason !== null);

// Sends the previous crash once per report: its id is stored before the event goes out, so a
// report whose id cannot be stored is never sent (it would be sent again at every start).
export async function reportPreviousCrash(
  record: Track,
  read: () => Promise<unknown> = () =>
    invoke('get_recent_desktop_crash_summary', { buildChannel: CRASH_REPORT_CHANNEL }),
  storage: () => CrashStorage = () => window.localStorage,
  analyticsReady: () => boolean = isAnalyticsReady,
): Promise<void> {
  const summary = crashSchema.safeParse(await read());
  if (!summary.success || !analyticsReady()) {
    return;
  }
  try {
    const area = storage();
    if (area.getItem(frameKeys.lastUploadedCrashReport) === summary.data.reportId) {
      return;
    }
    area.setItem(frameKeys.lastUploadedCrashReport, summary.data.reportId);
  } catch {
    return;
  }
  record('desktop_previous_crash_summary', {
    crashed_app_version: summary.data.crashedAppVersion,
    crashed_thread_frame: summary.data.crashedThreadFrame,
    exception_type: summary.data.exceptionType,
    report_format: summary.data.reportFormat,
    termination_reason: summary.data.terminationReason,
  });
}

export function recordStartupCheckpoint(
  elapsedMs: number,
  visibility: DocumentVisibilityState | string,
  record: Track,
): void {
  record('desktop_startup_checkpoint', {
    elapsed_ms: elapsedMs,
    stage: elapsedMs === 10_000 ? 'alive_10s' : 'alive_30s',
    visibility_state: ['visible', 'hidden', 'prerender'].includes(visibility) ? visibility : 'unknown',
  });
}
