// A streamed answer split into its top-level blocks, so the blocks already finished are rendered
// once and only the growing last one again. A blank line ends a block unless it is inside a
// fenced code block or the next line is indented (a list item's or a quote's continuation).
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

export function markdownBlocks(text: string): string[] {
  const lines = text.split('\n');
  const blocks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index];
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
    if (next >= lines.length || /^\s/.test(lines[next])) {
      index = next - 1;
      continue;
    }
    blocks.push(lines.slice(start, next).join('\n'));
    start = next;
    index = next - 1;
  }
  blocks.push(lines.slice(start).join('\n'));
  return blocks;
}
