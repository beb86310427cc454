// The report the native side hands over, as take_report_payload answers it.
import { z } from 'zod';

export const reportPayloadSchema = z.strictObject({
  title: z.string(),
  fileName: z.string(),
  html: z.string().min(1),
  sourcePath: z.string().nullable(),
  accountId: z.string().nullable(),
});
export type ReportPayload = z.infer<typeof reportPayloadSchema>;

// The report, or null for no report or an answer that does not fit.
export function readReportPayload(answer: unknown): ReportPayload | null {
  const parsed = reportPayloadSchema.safeParse(answer);
  return parsed.success ? parsed.data : null;
}
