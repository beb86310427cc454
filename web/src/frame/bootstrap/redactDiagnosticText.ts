// Diagnostics leave the machine: addresses, paths, e-mail addresses and credentials are
// replaced before an error text goes into a record.

const CREDENTIAL_NAMES = [
  'access[_-]?token',
  'refresh[_-]?token',
  'id[_-]?token',
  'token',
  'authorization',
  'password',
  'secret',
  'api[_-]?key',
  'signature',
].join('|');

const PATH_START = String.raw`(?:[A-Za-z]:[\\/]|\\\\|\.\.?[\\/]|/(?=[^\s/]))`;

const REPLACEMENTS: ReadonlyArray<readonly [RegExp, string]> = [
  [/\b(?:blob|data):\S+/gi, '<source>'],
  [/\b[a-z][a-z0-9+.-]*:\/\/\S+/gi, '<source>'],
  [new RegExp(String.raw`(["'\`])${PATH_START}[^"'\`]*\1`, 'g'), '<path>'],
  [new RegExp(String.raw`(^|[\s(\[=:,])${PATH_START}[^\s"'\`)\],]*`, 'g'), '$1<path>'],
  [/[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/g, '<email>'],
  [/\b(Bearer|Basic)\s+[^\s,;]+/gi, '$1 <redacted>'],
  [
    new RegExp(
      String.raw`\b(?:${CREDENTIAL_NAMES})["']?\s*[:=]\s*(?:"[^"]*"|'[^']*'|[^\s,;&]+)`,
      'gi',
    ),
    '<credential>',
  ],
  [/\bey[IJ][A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+/g, '<credential>'],
];

export function redactDiagnosticText(text: string, limit: number): string | null {
  let redacted = text.split(/\r\n|\r|\n/, 1)[0];
  for (const [pattern, replacement] of REPLACEMENTS) {
    redacted = redacted.replace(pattern, replacement);
  }
  const cut = redacted.trim().slice(0, limit);
  return cut === '' ? null : cut;
}
