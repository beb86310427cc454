// The interface's id of one cache request, echoed in the native side's events.
export interface OperationIdSources {
  randomUUID?: () => string;
  now: () => number;
  random: () => number;
}

function platformUUID(): (() => string) | undefined {
  const source = globalThis.crypto;
  return typeof source?.randomUUID === 'function' ? () => source.randomUUID() : undefined;
}

export function createOperationId(
  sources: OperationIdSources = { randomUUID: platformUUID(), now: Date.now, random: Math.random },
): string {
  if (sources.randomUUID !== undefined) {
    return sources.randomUUID();
  }
  const digits = sources.random().toString(36).slice(2) || '0';
  return `pet-cache-${sources.now()}-${digits}`;
}
