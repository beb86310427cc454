// A reminder's text as every window shows it: white space collapsed, trimmed, and cut to the
// first 100 user-perceived characters (code points where the platform cannot segment).
export const MAX_CONTENT_CLUSTERS = 100;

// One segmenter for every text: an account's history holds tens of thousands of them.
let segmenter: Intl.Segmenter | null | undefined;

function graphemeSegmenter(): Intl.Segmenter | null {
  if (segmenter === undefined) {
    segmenter =
      typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function'
        ? new Intl.Segmenter(undefined, { granularity: 'grapheme' })
        : null;
  }
  return segmenter;
}

function firstClusters(text: string, limit: number): string {
  // Every cluster holds at least one code unit: a text this short is whole.
  if (text.length <= limit) {
    return text;
  }
  const clusters = graphemeSegmenter();
  if (clusters !== null) {
    let kept = '';
    let count = 0;
    for (const { segment } of clusters.segment(text)) {
      if (count === limit) {
        break;
      }
      kept += segment;
      count += 1;
    }
    return kept;
  }
  return Array.from(text).slice(0, limit).join('');
}

export function normalizeContent(text: string): string {
  return firstClusters(text.replace(/\s+/gu, ' ').trim(), MAX_CONTENT_CLUSTERS);
}
