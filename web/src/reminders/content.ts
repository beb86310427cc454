// A reminder's text as every window shows it: white space collapsed, trimmed, and cut to the
// first 100 user-perceived characters (code points where the platform cannot segment).
export const MAX_CONTENT_CLUSTERS = 100;

function firstClusters(text: string, limit: number): string {
  if (typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function') {
    const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
    let kept = '';
    let count = 0;
    for (const { segment } of segmenter.segment(text)) {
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
