function member(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null && Object.hasOwn(value, key)
    ? (value as Record<string, unknown>)[key]
    : undefined;
}

// The message of the back end's error envelope: {"error": "text"}, {"error": {"message"}} or
// {"message"}. The body is read from a copy, so the caller can still read it.
export async function readErrorMessage(response: Response, fallback: string): Promise<string> {
  let body: unknown;
  try {
    body = JSON.parse(await response.clone().text());
  } catch {
    return fallback;
  }
  const error = member(body, 'error');
  if (typeof error === 'string') {
    return error;
  }
  const nested = member(error, 'message');
  if (typeof nested === 'string') {
    return nested;
  }
  const message = member(body, 'message');
  return typeof message === 'string' ? message : fallback;
}
