// Native refusals of a commit that no retry can change: the operation itself is malformed or
// reuses an id, the caller is not allowed, or the replica could not be read at start-up.
const LASTING_REFUSALS: ReadonlySet<string> = new Set([
  'operationId must be a UUID',
  'reminderId must be a UUID',
  'unsupported reminder modification actor kind',
  'actorRef must contain between 1 and 512 bytes',
  'reminder content is required',
  'invalid triggerAt',
  'unsupported reminder source kind',
  'originPetId must be a UUID',
  'edit must change content or triggerAt',
  'baseScheduleGeneration must be positive',
  'operationId already used with different parameters',
  'reminder operations require main or reminder window',
]);

const UNAVAILABLE_PREFIX = 'reminder state unavailable: ';

export function isLastingCommitRefusal(error: unknown): boolean {
  return (
    typeof error === 'string' && (LASTING_REFUSALS.has(error) || error.startsWith(UNAVAILABLE_PREFIX))
  );
}
