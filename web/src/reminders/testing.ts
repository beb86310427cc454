// Records for the reminder sync tests.
import type {
  ReminderAccountState,
  ReminderOperation,
  ReminderOperationResult,
  ReminderSnapshot,
} from './schemas';

export const ACCOUNT = 'uid-alice';
export const REMINDER_ID = '0123abcd-4567-4def-8123-456789abcdef';

let counter = 0;
export function nextOperationId(): string {
  counter += 1;
  return `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`;
}

export function createOperation(overrides: Partial<ReminderOperation> = {}): ReminderOperation {
  return {
    kind: 'create',
    operationId: nextOperationId(),
    reminderId: REMINDER_ID,
    actor: { kind: 'user', actorRef: null },
    content: 'Water the plants',
    triggerAt: '2030-03-01T09:30:00.000Z',
    source: { kind: 'quick_create', sourceRef: null, originPetId: null },
    ...overrides,
  } as ReminderOperation;
}

export function accountState(pendingOperations: ReminderOperation[] = []): ReminderAccountState {
  return {
    reminders: {},
    pendingOperations,
    modificationRecords: [],
    delivery: { visible: [], autoDismissAtMs: null },
    tutorialHandoff: null,
  };
}

export const EMPTY_SNAPSHOT: ReminderSnapshot = { reminders: [], modificationRecords: [] };

export function appliedResult(operation: ReminderOperation): ReminderOperationResult {
  return {
    operationId: operation.operationId,
    reminderId: operation.reminderId,
    outcome: 'applied',
    replayed: false,
    currentScheduleGeneration: 1,
  };
}
