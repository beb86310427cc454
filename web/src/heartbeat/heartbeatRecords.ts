// The native answers the drain accepts: pending samples and waiting batches, each list taken
// whole or refused whole. Accepted elements keep only the keys below.
import { z } from 'zod';

const REASONS = ['identity_change', 'interval', 'quit', 'system_sleep'] as const;

const nonNegative = z.number().finite().min(0);

const record = z.object({
  statisticDate: z
    .string()
    .regex(/^\d{4}-\d{2}-\d{2}$/)
    .optional(),
  capturedAtMs: nonNegative,
  durationMs: nonNegative,
  durationSeconds: nonNegative,
  reason: z.enum(REASONS),
  sequence: z.number().int().min(1).max(Number.MAX_SAFE_INTEGER),
  usageSessionId: z.string().min(1),
  userId: z.string().nullable(),
});

export type HeartbeatRecord = z.infer<typeof record>;
export type HeartbeatBatch = HeartbeatRecord & { statisticDate: string };

const samples = z.array(record);
const batches = z.array(record.extend({ statisticDate: record.shape.statisticDate.unwrap() }));

export function acceptSamples(value: unknown): HeartbeatRecord[] | null {
  const parsed = samples.safeParse(value);
  return parsed.success ? parsed.data : null;
}

export function acceptBatches(value: unknown): HeartbeatBatch[] | null {
  const parsed = batches.safeParse(value);
  return parsed.success ? parsed.data : null;
}
