// The pet window's reports of completed skills, as the main window takes them: only from the
// pet window, and only in their exact shape, before the survey's reporter sees them.
import { z } from 'zod';

import type { EventRecord } from '../../frame/bridge/eventRecord';
import { SKILL_USED_EVENT } from '../../skills/skillUseEvent';
import type { SkillUseReport } from '../../surveys';

export { SKILL_USED_EVENT };

const text = z.string().refine((value) => value.trim() !== '');
const reportSchema = z.strictObject({
  accountUid: text,
  intentId: z.string().uuid(),
  petId: text,
  skillId: text,
});

export function readSkillUseReport(record: EventRecord): SkillUseReport | null {
  if (record.source !== 'pet') {
    return null;
  }
  const report = reportSchema.safeParse(record.payload);
  return report.success ? report.data : null;
}
