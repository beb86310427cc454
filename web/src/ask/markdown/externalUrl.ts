// The addresses an answer may hand to the desktop to open: the schemes it accepts.
const OPENABLE = new Set(['http:', 'https:', 'mailto:']);

export function externalUrl(href: string | undefined): string | null {
  if (href === undefined) {
    return null;
  }
  try {
    const url = new URL(href);
    return OPENABLE.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}
