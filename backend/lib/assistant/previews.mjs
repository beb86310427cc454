/**
 * A turn's previews are kept in one abstract form and written out in the version a subscription
 * asked for: 1 the text, 2 with its segments, 3 with the tools as well.
 *
 * @typedef {{runId: string, generation: string, sequence: number, segments: {kind: 'progress' | 'answer', text: string}[], tools: {name: string, status: string}[]}} AbstractPreview
 */

/** @param {AbstractPreview} preview @param {1 | 2 | 3} version */
export function renderPreview(preview, version) {
  const answer = preview.segments.at(-1)?.kind === 'answer' ? preview.segments.at(-1)?.text ?? '' : '';
  // A preview's last segment must carry the snapshot's text, so a progress-only preview ends
  // with an empty answer segment.
  const segments = preview.segments.at(-1)?.kind === 'answer'
    ? preview.segments
    : [...preview.segments, { kind: 'answer', text: '' }];
  /** @type {Record<string, unknown>} */
  const snapshot = { generation: preview.generation, sequence: preview.sequence, text: answer };
  if (version >= 2) snapshot.segments = segments.map((segment, index) => ({ id: index + 1, kind: segment.kind, text: segment.text }));
  if (version >= 3) {
    snapshot.tools = preview.tools.length === 0
      ? null
      : {
          generation: preview.generation,
          sequence: preview.sequence,
          tools: preview.tools.map((tool, index) => ({ id: index + 1, name: tool.name, status: tool.status })),
        };
  }
  return { version, runId: preview.runId, state: 'live', snapshot };
}

/** The tool snapshot a terminal event carries: the last tools of the run, or null. @param {AbstractPreview | null} preview */
export function toolSnapshotOf(preview) {
  if (preview === null) return null;
  return {
    runId: preview.runId,
    snapshot: preview.tools.length === 0
      ? null
      : {
          generation: preview.generation,
          sequence: preview.sequence,
          tools: preview.tools.map((tool, index) => ({ id: index + 1, name: tool.name, status: tool.status })),
        },
  };
}
