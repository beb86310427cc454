// What this client understands, sent with every request whose answer depends on it.
export const CLIENT_CAPABILITIES: readonly string[] = [
  'retryable-rejected-references-v1',
  'orchestration-release-v2',
  'superpowers-account-v1',
  'active-resource-config-v1',
  'playback-manifest-v1',
  'adoption-skill-coverage-v1',
  'personal-assistant-media-v1',
];

export const CAPABILITIES_HEADER = 'X-Client-Capabilities';

// Adds one capability to a single request's headers, keeping the list free of blanks and
// repeats.
export function addCapability(headers: Headers | Record<string, string>, name: string): void {
  const current =
    headers instanceof Headers ? headers.get(CAPABILITIES_HEADER) : headers[CAPABILITIES_HEADER];
  const names = (current ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  if (!names.includes(name)) {
    names.push(name);
  }
  const value = names.join(',');
  if (headers instanceof Headers) {
    headers.set(CAPABILITIES_HEADER, value);
  } else {
    headers[CAPABILITIES_HEADER] = value;
  }
}

// Appends one capability the way a header container's append does: after ", ", without
// looking at what is there. The companion catalogue request names its capability so.
export function appendCapability(headers: Record<string, string>, name: string): void {
  const current = headers[CAPABILITIES_HEADER];
  headers[CAPABILITIES_HEADER] = current === undefined ? name : `${current}, ${name}`;
}
