// The session locator: which operation, conversation, turn and stream cursor the current
// presentation follows, kept in the window's session storage so a reload picks the turn up again.
import { z } from 'zod';

import { featureKeys } from '../../frame/storage/keys';
import type { StorageArea } from '../../frame/storage/storageArea';
import { cursorSchema } from '../stream/messages';

const presentationId = z.number().int().positive();
const nullableUuid = z.uuid().nullable();
const fields = {
  presentationId,
  accountId: z.string().min(1),
  operationId: nullableUuid,
  conversationId: nullableUuid,
  turnId: nullableUuid,
  cursor: cursorSchema.nullable(),
};
const locatorSchema = z.strictObject({ version: z.literal(2), ...fields });
const previousSchema = z.strictObject({ version: z.literal(1), petId: z.unknown().optional(), ...fields });

export type SessionLocator = z.infer<typeof locatorSchema>;
export type LocatorFields = Partial<Pick<SessionLocator, 'operationId' | 'conversationId' | 'turnId' | 'cursor'>>;

function parse<T>(schema: z.ZodType<T>, text: string | null): T | null {
  if (text === null) {
    return null;
  }
  try {
    const parsed = schema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

// The stored locator; an entry that does not parse is removed. A version 1 locator is read once,
// rewritten as version 2 without its pet id and removed (kept when the rewrite failed). The
// storage module's migrating reader does the same, but importing it gives the Ask page's chunk a
// module shared with a lazily loaded chunk of the main window, and the build a runtime chunk.
export function readSessionLocator(area: StorageArea): SessionLocator | null {
  const key = featureKeys.askSessionLocator;
  const text = area.read(key);
  const locator = parse(locatorSchema, text);
  if (locator !== null || text !== null) {
    if (locator === null) {
      area.remove(key);
    }
    return locator;
  }
  const previousKey = featureKeys.askSessionLocatorV1;
  const previousText = area.read(previousKey);
  if (previousText === null) {
    return null;
  }
  const previous = parse(previousSchema, previousText);
  if (previous === null) {
    area.remove(previousKey);
    return null;
  }
  const { petId: _petId, ...rest } = previous;
  const converted: SessionLocator = { ...rest, version: 2 };
  if (area.write(key, JSON.stringify(converted))) {
    area.remove(previousKey);
  }
  return converted;
}

// The locator counts for a presentation only when it is that presentation's and names something.
export function locatorFor(area: StorageArea, presentation: number, accountId: string): SessionLocator | null {
  const locator = readSessionLocator(area);
  if (locator === null || locator.presentationId !== presentation || locator.accountId !== accountId) {
    return null;
  }
  return locator.operationId !== null || locator.conversationId !== null || locator.turnId !== null ? locator : null;
}

// Merges the fields into the locator of this presentation and account, starting afresh when the
// stored one belongs to another.
export function writeSessionLocator(
  area: StorageArea,
  presentation: number,
  accountId: string,
  given: LocatorFields,
): void {
  if (!Number.isInteger(presentation) || presentation <= 0 || accountId === '') {
    return;
  }
  const stored = readSessionLocator(area);
  const base: SessionLocator =
    stored !== null && stored.presentationId === presentation && stored.accountId === accountId
      ? stored
      : { version: 2, presentationId: presentation, accountId, operationId: null, conversationId: null, turnId: null, cursor: null };
  area.write(featureKeys.askSessionLocator, JSON.stringify({ ...base, ...given }));
}

// A presentation that resumes the closed one takes over its locator: the exchange still open
// when the panel closed is followed again. The view starts empty, so the turn streams from its
// start (no cursor).
export function resumeSessionLocator(area: StorageArea, presentation: number, accountId: string): void {
  const stored = readSessionLocator(area);
  if (stored === null || stored.accountId !== accountId || stored.presentationId === presentation) {
    return;
  }
  area.write(featureKeys.askSessionLocator, JSON.stringify({ ...stored, presentationId: presentation, cursor: null }));
}

export function removeSessionLocators(area: StorageArea): void {
  area.remove(featureKeys.askSessionLocator);
  area.remove(featureKeys.askSessionLocatorV1);
}
