// The assistant-feature survey's per-account flags that reminders set: "tutorial" once the
// account has been through the assistant tutorial, "reminder" when it then made a reminder.
import { frameKeys, localArea, readFlag, type StorageArea, writeFlag } from '../frame/storage';

export type ReminderSurveyFlag = 'tutorial' | 'reminder';

export function surveyFlagSet(
  accountId: string,
  flag: ReminderSurveyFlag,
  area: StorageArea = localArea,
): boolean {
  try {
    return readFlag(area, frameKeys.aiSuperpowerSurvey(accountId, flag), 'true');
  } catch {
    return false;
  }
}

export function setSurveyFlag(
  accountId: string,
  flag: ReminderSurveyFlag,
  area: StorageArea = localArea,
): void {
  try {
    writeFlag(area, frameKeys.aiSuperpowerSurvey(accountId, flag), 'true');
  } catch {
    // The survey is a nicety: a storage failure never reaches reminders.
  }
}
