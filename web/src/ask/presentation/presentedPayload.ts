// The payload of "ask://presented" and "ask://composer-focus-requested": exactly a positive
// integer id and version 1; anything else is ignored.
export function presentedId(payload: unknown): number | null {
  if (typeof payload !== 'object' || payload === null) {
    return null;
  }
  const keys = Object.keys(payload).sort();
  if (keys.length !== 2 || keys[0] !== 'presentationId' || keys[1] !== 'version') {
    return null;
  }
  const { presentationId, version } = payload as { presentationId: unknown; version: unknown };
  return version === 1 && Number.isSafeInteger(presentationId) && (presentationId as number) > 0
    ? (presentationId as number)
    : null;
}
