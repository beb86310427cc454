// Small valid diagnostic records for tests and the benchmark.
import type { DiagnosticName } from '../names';
import type { DiagnosticRecord } from '../record';

let counter = 0;

export function uuidFor(n: number): string {
  return `00000000-0000-4000-8000-${n.toString(16).padStart(12, '0')}`;
}

export function testRecord(overrides: Partial<DiagnosticRecord> = {}): DiagnosticRecord {
  counter += 1;
  const accountUid = overrides.accountUid === undefined ? 'uid-1' : overrides.accountUid;
  return {
    id: uuidFor(counter),
    name: 'pet_display_checkpoint' as DiagnosticName,
    occurredAt: 1_700_000_000_000,
    properties: { stage: 'decoded', status: 'ok' },
    omittedFields: 0,
    ...overrides,
    accountUid,
    anonymous: accountUid === null,
  };
}
