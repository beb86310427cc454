// The diagnostic record: the unit the intake takes. Building keeps only known fields of the
// right type and shrinks an oversized record by its largest removable fields.
import { BOOLEAN_FIELDS, NUMBER_FIELDS, TEXT_FIELDS } from './flatFields';
import { utf8Length } from './jsonSize';
import { type DiagnosticName, isDiagnosticName, TUTORIAL_BLOCKED } from './names';
import { isStructuredField, SAFE_TEXT, structuredFieldAccepts } from './structuredFields';

export const MAX_RECORD_BYTES = 16_384;
export const MAX_OMITTED_FIELDS = 10_000;
const MAX_ACCOUNT_LENGTH = 128;

export type DiagnosticProperties = Record<string, unknown>;

export interface DiagnosticRecord {
  id: string;
  name: DiagnosticName;
  occurredAt: number;
  accountUid: string | null;
  anonymous: boolean;
  properties: DiagnosticProperties;
  omittedFields: number;
}

const TEXT = new Set(TEXT_FIELDS);
const NUMBER = new Set(NUMBER_FIELDS);
const BOOLEAN = new Set(BOOLEAN_FIELDS);

// Kept whatever the size: without them a record says nothing.
const PROTECTED: ReadonlySet<string> = new Set([
  'signal',
  'reason',
  'reason_code',
  'stage',
  'status',
  'outcome',
  'error_code',
  'error_name',
  'media_error_code',
  'play_error_name',
  'failure_stage',
  'failure_reason_code',
  'windows_composition',
  'output_alpha_inspectable',
  'output_alpha_unavailable_reason',
  'recovery_outcome',
  'recovery_action',
  'pet_id',
  'app_version',
  'build_id',
  'app_platform',
  'diagnostic_fault_summary',
  'summarized_upload_count',
]);

// Versions 1 to 8, standard variant.
const EVENT_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const ANY_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function fieldAccepts(name: string, value: unknown): boolean {
  if (TEXT.has(name)) {
    return value === null || (typeof value === 'string' && SAFE_TEXT.test(value));
  }
  if (NUMBER.has(name)) {
    return value === null || (typeof value === 'number' && Number.isFinite(value));
  }
  if (BOOLEAN.has(name)) {
    return value === null || typeof value === 'boolean';
  }
  return isStructuredField(name) && structuredFieldAccepts(name, value);
}

function withoutErrorDetails(value: unknown): { value: unknown; removed: number } {
  if (!Array.isArray(value)) {
    return { value, removed: 0 };
  }
  let removed = 0;
  const entries = value.map((entry: unknown) => {
    if (typeof entry === 'object' && entry !== null && Object.hasOwn(entry, 'error_detail')) {
      const { error_detail: _dropped, ...rest } = entry as Record<string, unknown>;
      removed += 1;
      return rest;
    }
    return entry;
  });
  return { value: entries, removed };
}

export interface RecordInput {
  name: DiagnosticName;
  properties: Readonly<DiagnosticProperties>;
  accountUid: string | null;
  occurredAt: number;
  newId: () => string;
}

// The record, or null when even its smallest form breaks the record rules.
export function buildRecord(input: RecordInput): DiagnosticRecord | null {
  const properties: DiagnosticProperties = {};
  let omitted = 0;
  for (const [name, raw] of Object.entries(input.properties)) {
    if (raw === undefined) {
      continue;
    }
    let value: unknown = raw;
    if (name === 'failed_candidates') {
      const stripped = withoutErrorDetails(raw);
      value = stripped.value;
      omitted += stripped.removed;
    }
    if (fieldAccepts(name, value)) {
      properties[name] = value;
    } else {
      omitted += 1;
    }
  }
  const eventId = input.properties.event_id;
  const record: DiagnosticRecord = {
    id: typeof eventId === 'string' && EVENT_UUID.test(eventId) ? eventId : input.newId(),
    name: input.name,
    occurredAt: input.occurredAt,
    accountUid: input.accountUid,
    anonymous: input.accountUid === null,
    properties,
    omittedFields: Math.min(omitted, MAX_OMITTED_FIELDS),
  };
  shrink(record, omitted);
  return isValidRecord(record) ? record : null;
}

// Removes the largest removable properties until the record fits.
function shrink(record: DiagnosticRecord, omittedSoFar: number): void {
  let size = utf8Length(JSON.stringify(record));
  if (size <= MAX_RECORD_BYTES) {
    return;
  }
  let omitted = omittedSoFar;
  const removable = Object.entries(record.properties)
    .filter(([name]) => !PROTECTED.has(name))
    .map(([name, value]) => ({ name, size: utf8Length(JSON.stringify(value)) + name.length }))
    .sort((a, b) => b.size - a.size);
  for (const { name } of removable) {
    if (size <= MAX_RECORD_BYTES) {
      break;
    }
    delete record.properties[name];
    omitted += 1;
    record.omittedFields = Math.min(omitted, MAX_OMITTED_FIELDS);
    size = utf8Length(JSON.stringify(record));
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const RECORD_KEYS = [
  'id',
  'name',
  'occurredAt',
  'accountUid',
  'anonymous',
  'properties',
  'omittedFields',
];

// The intake's record rules; also applied to what is read back from storage.
export function isValidRecord(value: unknown): value is DiagnosticRecord {
  if (!isPlainObject(value)) {
    return false;
  }
  const keys = Object.keys(value);
  if (keys.length !== RECORD_KEYS.length || !RECORD_KEYS.every((key) => Object.hasOwn(value, key))) {
    return false;
  }
  const { id, name, occurredAt, accountUid, anonymous, properties, omittedFields } = value;
  if (
    typeof id !== 'string' ||
    !ANY_UUID.test(id) ||
    typeof name !== 'string' ||
    !isDiagnosticName(name) ||
    typeof occurredAt !== 'number' ||
    !Number.isSafeInteger(occurredAt) ||
    occurredAt < 0 ||
    !(
      accountUid === null ||
      (typeof accountUid === 'string' &&
        accountUid.length >= 1 &&
        accountUid.length <= MAX_ACCOUNT_LENGTH)
    ) ||
    anonymous !== (accountUid === null) ||
    !isPlainObject(properties) ||
    typeof omittedFields !== 'number' ||
    !Number.isInteger(omittedFields) ||
    omittedFields < 0 ||
    omittedFields > MAX_OMITTED_FIELDS
  ) {
    return false;
  }
  if (name === TUTORIAL_BLOCKED && properties.transition !== 'blocked') {
    return false;
  }
  for (const [field, fieldValue] of Object.entries(properties)) {
    if (!fieldAccepts(field, fieldValue)) {
      return false;
    }
  }
  return utf8Length(JSON.stringify(value)) <= MAX_RECORD_BYTES;
}

const IMPORTANT_TRUTHY = [
  'media_error_code',
  'preview_media_error_code',
  'error_code',
  'error_name',
  'play_error_name',
  'geometry_recovered',
  'recovery_stable',
  'failure_stage',
  'failure_reason_code',
];
const IMPORTANT_TEXT_FIELDS = [
  'signal',
  'stage',
  'status',
  'outcome',
  'reason_code',
  'aggregation_phase',
];
const IMPORTANT_WORDS = [
  'error',
  'fail',
  'abort',
  'reject',
  'exhaust',
  'recover',
  'reconcil',
  'unmounted',
  'remounted',
];

function mentionsTrouble(value: unknown): boolean {
  return typeof value === 'string' && IMPORTANT_WORDS.some((word) => value.includes(word));
}

// Records that go first and stay longest: failures, recoveries and their evidence.
export function isImportant(name: string, properties: Readonly<DiagnosticProperties>): boolean {
  if (IMPORTANT_TRUTHY.some((field) => Boolean(properties[field]))) {
    return true;
  }
  if (properties.manifest_persisted === false || properties.will_retry === false) {
    return true;
  }
  if (typeof properties.http_status === 'number' && properties.http_status >= 400) {
    return true;
  }
  return mentionsTrouble(name) || IMPORTANT_TEXT_FIELDS.some((f) => mentionsTrouble(properties[f]));
}
