// The one test of "an https address" for settings, survey links and the back end's base.

// `address` parsed, when it is an absolute https URL; null otherwise.
export function httpsUrl(address: string): URL | null {
  try {
    const url = new URL(address);
    return url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}
