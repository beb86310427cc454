// Sends the scheduler's analytics and report messages from the pet window to the main window.
import { emitTo } from '../../frame/bridge';
import { WELLNESS_ANALYTICS_EVENT } from '../overlay/wellnessAnalytics';
import type { SchedulerMessage } from './analytics';
import type { ReportMessage } from './reports';

const FAILURE_LOGS: Record<SchedulerMessage['kind'] | ReportMessage['kind'], string> = {
  'resources-ready': '[analytics] failed to report Wellness resources',
  'scheduler-snapshot': '[analytics] failed to report Wellness scheduler snapshot',
  'invitation-triggered': '[analytics] failed to report Wellness invitation trigger',
  'invitation-requested': '[analytics] failed to report Wellness invitation request',
  'invitation-failed': '[analytics] failed to report Wellness invitation failure',
  'bubble-view': '[analytics] failed to forward Wellness Bubble view',
  'bubble-click': '[analytics] failed to forward Wellness click',
};

// A failed send is logged and changes nothing.
export function sendSchedulerMessage(message: SchedulerMessage | ReportMessage): void {
  emitTo('main', WELLNESS_ANALYTICS_EVENT, message).catch((error: unknown) =>
    console.warn(FAILURE_LOGS[message.kind], error),
  );
}
