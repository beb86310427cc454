// Reminder sync of the main window: the coordinator, its clients and the view hook.
export { recordDeliveryAction } from './actionAnalytics';
export { remindersEnabled } from './featureSwitch';
export type { ReminderAccountState, ReminderOperationInput } from './schemas';
export { setSurveyFlag } from './surveyFlags';
export { ReminderSyncCoordinator } from './syncCoordinator';
export { type ReminderPracticeView, useReminderPractice } from './useReminderPractice';
export { type ReminderSyncView, useReminderSync } from './useReminderSync';
