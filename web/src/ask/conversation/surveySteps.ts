// The assistant survey's steps the Ask window sets: Ask used, a reminder confirmed. They count
// only once the account finished the assistant tutorial. (Kept here, not with the survey
// module, so the Ask page's chunk shares nothing new with the main window's.)
import { readFlag, writeFlag } from '../../frame/storage/flags';
import { frameKeys } from '../../frame/storage/keys';
import type { StorageArea } from '../../frame/storage/storageArea';

export function markAssistantSurveyStep(area: StorageArea, uid: string, step: 'ask' | 'reminder'): boolean {
  if (!readFlag(area, frameKeys.aiSuperpowerSurvey(uid, 'tutorial'), 'true')) {
    return false;
  }
  return writeFlag(area, frameKeys.aiSuperpowerSurvey(uid, step), 'true');
}
