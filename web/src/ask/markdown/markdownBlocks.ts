// A streamed answer split into its top-level blocks, so the blocks already finished are read
// once and only the growing last one again. A blank line ends a block unless it is inside a
// fenced code block, the next line is indented (a list item's or a quote's continuation), or the
// next line is an item of a list the block holds (a loose list is one list).
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;

export function markdownBlocks(text: string): string[] {
  const lines = text.split('\n');
  const blocks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  let inList = false;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index];
    inList ||= fence === null && LIST_ITEM.test(line);
    const opened = FENCE.exec(line);
    if (opened !== null) {
      const marker = opened[1];
      if (fence === null) {
        fence = marker;
      } else if (marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) {
        fence = null;
      }
      continue;
    }
    if (fence !== null || line.trim() !== '') {
      continue;
    }
    // Only a line that starts a new block at the margin closes the one before.
    let next = index + 1;
    while (next < lines.length && lines[next].trim() === '') {
      next += 1;
    }
    if (next >= lines.length || /^\s/.test(lines[next]) || (inList && LIST_ITEM.test(lines[next]))) {
      index = next - 1;
      continue;
    }
    blocks.push(lines.slice(start, next).join('\n'));
    start = next;
    inList = false;
    index = next - 1;
  }
  blocks.push(lines.slice(start).join('\n'));
  return blocks;
}
