// The phases a check-and-install goes through: the install command's progress messages and
// the three the flow adds itself.
export type UpdatePhase =
  | { phase: 'checking' }
  | { phase: 'available'; version: string }
  | { phase: 'downloading'; downloaded: number; total: number | null }
  | { phase: 'verifying' }
  | { phase: 'installing' }
  | { phase: 'extracting' }
  | { phase: 'replacing' }
  | { phase: 'unknown' }
  | { phase: 'ready'; version: string };

const count = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0;

// A message of the install command's channel; anything it cannot read is "unknown".
export function phaseOfMessage(message: unknown): UpdatePhase {
  if (typeof message !== 'object' || message === null) {
    return { phase: 'unknown' };
  }
  const record = message as Record<string, unknown>;
  switch (record.phase) {
    case 'downloading':
      return count(record.downloaded) && (record.total === null || count(record.total))
        ? { phase: 'downloading', downloaded: record.downloaded, total: record.total }
        : { phase: 'unknown' };
    case 'verifying':
    case 'installing':
    case 'extracting':
    case 'replacing':
      return { phase: record.phase };
    default:
      return { phase: 'unknown' };
  }
}
