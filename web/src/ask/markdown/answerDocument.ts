// An answer read as one markdown document, but worked on block by block: a streamed answer only
// grows at its end, and parsing it whole after every delta costs far more than a frame. What
// ties blocks together is carried across them, so the result is the whole document's:
// - a reference is one only where a definition exists anywhere in the answer, so each block is
//   read with every label of the answer defined after it;
// - references resolve against every definition of the answer;
// - footnote calls are numbered across the answer, and their notes close the document.
// Each block is parsed, turned into HTML nodes and sanitized once for what it depends on.
import type { Root as HastRoot, RootContent as HastContent } from 'hast';
import type { Definition, FootnoteDefinition, Nodes as MdastNodes, Root as MdastRoot, RootContent as MdastContent } from 'mdast';
import { defaultHandlers, type Handler, toHast } from 'mdast-util-to-hast';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';

import { markdownBlocks } from './markdownBlocks';
import remarkRawHtmlAsText from './remarkRawHtmlAsText';

export interface AnswerPiece {
  // Equal for two pieces exactly when they render alike.
  key: string;
  root: HastRoot;
  // The footnotes that close the document: they stay one piece while blocks are added above.
  notes?: true;
}

interface ParsedBlock {
  children: MdastContent[];
  definitions: Definition[];
  notes: FootnoteDefinition[];
  // Footnote calls in document order, by identifier as the HTML numbering counts them.
  calls: string[];
}

const parser = unified().use(remarkParse).use(remarkGfm).use(remarkRawHtmlAsText);
const sanitizer = unified().use(rehypeSanitize);

function walk(node: MdastNodes, visit: (node: MdastNodes) => void): void {
  visit(node);
  if ('children' in node) {
    for (const child of node.children) {
      walk(child, visit);
    }
  }
}

function parsedBlock(children: MdastContent[]): ParsedBlock {
  const parsed: ParsedBlock = { children, definitions: [], notes: [], calls: [] };
  for (const child of children) {
    walk(child, (node) => {
      if (node.type === 'definition') {
        parsed.definitions.push(node);
      } else if (node.type === 'footnoteDefinition') {
        parsed.notes.push(node);
      } else if (node.type === 'footnoteReference') {
        parsed.calls.push(String(node.identifier).toUpperCase());
      }
    });
  }
  return parsed;
}

function parse(source: string): MdastRoot {
  return parser.runSync(parser.parse(source)) as MdastRoot;
}

// Definitions that define the labels only: what they point to comes from the real ones.
function labelDefinitions(definitions: readonly Definition[], notes: readonly FootnoteDefinition[]): string {
  const lines = [
    ...definitions.map((definition) => `[${definition.label ?? definition.identifier}]: #`),
    ...notes.map((note) => `[^${note.label ?? note.identifier}]: x`),
  ];
  return lines.join('\n');
}

// The block read as part of an answer that defines `labels`: parsed with them appended, which
// are then dropped again. Where they do not come out as appended definitions (the block left a
// construct open that took them in), the block is read alone.
function blockWithLabels(block: string, labels: string, count: number): ParsedBlock {
  const root = parse(`${block}\n\n${labels}\n`);
  const own = root.children.filter((node) => (node.position?.start.offset ?? 0) < block.length);
  const appended = root.children.slice(own.length);
  const intact =
    appended.length === count &&
    appended.every((node) => node.type === 'definition' || node.type === 'footnoteDefinition');
  if (!intact) {
    return parsedBlock(parse(block).children);
  }
  return parsedBlock(own);
}

// Footnote calls before a block: their order and how often each was made.
interface CallState {
  order: string[];
  counts: Map<string, number>;
}

function callsKey(state: CallState): string {
  return JSON.stringify([state.order, [...state.counts]]);
}

// The block's HTML with its footnote calls numbered after those before it, and no notes: those
// close the whole document.
function blockHtml(block: ParsedBlock, definitions: readonly Definition[], before: CallState): HastRoot {
  let seeded = false;
  const footnoteReference: Handler = (state, node) => {
    if (!seeded) {
      seeded = true;
      state.footnoteOrder.push(...before.order);
      for (const [id, count] of before.counts) {
        state.footnoteCounts.set(id, count);
      }
    }
    return defaultHandlers.footnoteReference(state, node);
  };
  const tree: MdastRoot = {
    type: 'root',
    children: [...block.children.filter((node) => node.type !== 'footnoteDefinition'), ...definitions],
  };
  return sanitizer.runSync(toHast(tree, { handlers: { footnoteReference } }) as HastRoot);
}

// The notes of the footnotes called, as the whole document would end with them.
function notesHtml(calls: readonly string[], notes: readonly FootnoteDefinition[], definitions: readonly Definition[]): HastRoot | null {
  const tree: MdastRoot = {
    type: 'root',
    children: [
      { type: 'paragraph', children: calls.map((identifier) => ({ type: 'footnoteReference', identifier, label: identifier })) },
      ...notes,
      ...definitions,
    ],
  };
  const html = toHast(tree) as HastRoot;
  const section = html.children.at(-1);
  if (section?.type !== 'element' || section.tagName !== 'section') {
    return null;
  }
  return sanitizer.runSync({ type: 'root', children: [section as HastContent] });
}

function firstOfEach<T extends { identifier: string }>(nodes: readonly T[]): T[] {
  const seen = new Set<string>();
  return nodes.filter((node) => {
    const id = node.identifier.toUpperCase();
    if (seen.has(id)) {
      return false;
    }
    seen.add(id);
    return true;
  });
}

// Keeps what the last reading made, so the next one (the same answer grown a little) redoes
// only the blocks that changed. Whatever the last reading did not use is let go.
export class AnswerDocument {
  private parsed = new Map<string, ParsedBlock>();
  private html = new Map<string, HastRoot>();
  private notes: { key: string; root: HastRoot | null } | null = null;

  pieces(text: string): AnswerPiece[] {
    const blocks = markdownBlocks(text);
    const parsed = new Map<string, ParsedBlock>();
    const alone = blocks.map((block) => this.reuse(this.parsed, parsed, block, () => parsedBlock(parse(block).children)));
    const definitions = firstOfEach(alone.flatMap((block) => block.definitions));
    const labelNotes = firstOfEach(alone.flatMap((block) => block.notes));
    const labels = labelDefinitions(definitions, labelNotes);
    const count = definitions.length + labelNotes.length;
    // Only a block with a bracket can hold a reference.
    const read = blocks.map((block, index) =>
      labels === '' || !block.includes('[')
        ? alone[index]
        : this.reuse(this.parsed, parsed, `${labels}\u0000${block}`, () => blockWithLabels(block, labels, count)),
    );
    this.parsed = parsed;

    const allDefinitions = firstOfEach(read.flatMap((block) => block.definitions));
    const definitionsKey = JSON.stringify(allDefinitions.map(({ identifier, url, title }) => [identifier, url, title ?? null]));
    const html = new Map<string, HastRoot>();
    const pieces: AnswerPiece[] = [];
    const before: CallState = { order: [], counts: new Map() };
    for (const [index, block] of read.entries()) {
      // What the block's HTML depends on: its text, and, where it may hold references, which
      // labels the answer defines and what they point to, and the footnote calls before it.
      const references = blocks[index].includes('[') ? `${labels}\u0000${definitionsKey}` : '';
      const key = `${blocks[index]}\u0000${references}\u0000${block.calls.length > 0 ? callsKey(before) : ''}`;
      const snapshot: CallState = { order: [...before.order], counts: new Map(before.counts) };
      pieces.push({ key, root: this.reuse(this.html, html, key, () => blockHtml(block, allDefinitions, snapshot)) });
      for (const id of block.calls) {
        if (!before.counts.has(id)) {
          before.order.push(id);
        }
        before.counts.set(id, (before.counts.get(id) ?? 0) + 1);
      }
    }

    const calls = read.flatMap((block) => block.calls);
    const notes = firstOfEach(read.flatMap((block) => block.notes));
    if (calls.length > 0 && notes.length > 0) {
      // The notes render from the calls, the blocks that hold notes, and what references point to.
      const noteBlocks = blocks.filter((_, index) => read[index].notes.length > 0);
      const key = `notes\u0000${JSON.stringify([calls, noteBlocks])}\u0000${definitionsKey}`;
      if (this.notes?.key !== key) {
        this.notes = { key, root: notesHtml(calls, notes, allDefinitions) };
      }
      const { root } = this.notes;
      if (root !== null) {
        pieces.push({ key, root, notes: true });
      }
    }
    this.html = html;
    return pieces;
  }

  private reuse<T>(previous: Map<string, T>, next: Map<string, T>, key: string, make: () => T): T {
    const value = next.get(key) ?? previous.get(key) ?? make();
    next.set(key, value);
    return value;
  }
}
