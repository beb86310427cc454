import type { z } from 'zod';

import type { EventHandler, EventRecord } from './eventRecord';

// Checks an event payload before a receiver acts on it. Use closed schemas (z.strictObject at
// every level) so an unknown key rejects the payload. A failing payload is dropped, logged
// only when the owner names a warning; a receiver never throws because of a payload.
export function checkPayload<T>(
  schema: z.ZodType<T>,
  payload: unknown,
  warning?: string,
): T | undefined {
  const result = schema.safeParse(payload);
  if (result.success) {
    return result.data;
  }
  if (warning !== undefined) {
    console.warn(warning);
  }
  return undefined;
}

// A handler that only runs for payloads that pass the schema.
export function checkedHandler<T>(
  schema: z.ZodType<T>,
  handler: (payload: T, record: EventRecord) => void,
  warning?: string,
): EventHandler {
  return (record) => {
    const payload = checkPayload(schema, record.payload, warning);
    if (payload !== undefined) {
      handler(payload, record);
    }
  };
}
