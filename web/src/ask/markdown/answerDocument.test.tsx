// @vitest-environment jsdom
// The answer as one document, though read block by block as it streams: every construct that
// ties blocks together renders as the whole document renders it, at every point of the stream.
import { cleanup, render } from '@testing-library/react';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../frame/bridge', () => ({ invoke: vi.fn(() => Promise.resolve(true)) }));

import AnswerMarkdown from './AnswerMarkdown';
import { AnswerDocument, type AnswerPiece } from './answerDocument';
import remarkRawHtmlAsText from './remarkRawHtmlAsText';

afterEach(cleanup);

const REFERENCES = [
  'See [the guide][guide] and [Guide][] and [guide], but not [missing][nowhere].',
  '',
  '![a chart][chart]',
  '',
  'A claim.[^source] Another.[^second] The first again.[^source]',
  '',
  '1. first step',
  '',
  '2. second step',
  '',
  '[guide]: https://example.com/guide "The guide"',
  '[chart]: https://example.com/chart.png',
  '',
  '[^source]: Where the claim comes from, with [the guide][guide].',
  '',
  '[^second]: A second note.',
].join('\n');

const wholeReader = unified().use(remarkParse).use(remarkGfm).use(remarkRawHtmlAsText).use(remarkRehype).use(rehypeSanitize);

// A tree as it renders: no source positions, no line breaks between blocks.
function rendered(nodes: readonly unknown[]): unknown[] {
  return JSON.parse(
    JSON.stringify(nodes, (key, value: unknown) => (key === 'position' ? undefined : value)),
  ).filter((node: { type: string; value?: string }) => !(node.type === 'text' && node.value === '\n'));
}

// The whole answer read in one piece.
function whole(text: string): unknown[] {
  return rendered(wholeReader.runSync(wholeReader.parse(text), text).children);
}

function joined(pieces: readonly AnswerPiece[]): unknown[] {
  return rendered(pieces.flatMap((piece) => piece.root.children));
}

describe('AnswerMarkdown as one document', () => {
  it('matches the whole document read in one piece, at every point while the answer streams in', () => {
    const reader = new AnswerDocument();
    for (let end = 1; end <= REFERENCES.length; end += 5) {
      const text = REFERENCES.slice(0, end);
      expect(joined(reader.pieces(text)), text).toEqual(whole(text));
    }
    expect(joined(new AnswerDocument().pieces(REFERENCES))).toEqual(whole(REFERENCES));
  });

  it('shows references and notes defined after their use, numbered across the answer', () => {
    const { container } = render(<AnswerMarkdown text={REFERENCES} />);
    const links = [...container.querySelectorAll('button.answer-link')].map((node) => [node.textContent, node.getAttribute('title')]);
    expect(links).toEqual([
      ['the guide', 'https://example.com/guide'],
      ['Guide', 'https://example.com/guide'],
      ['guide', 'https://example.com/guide'],
      ['the guide', 'https://example.com/guide'],
    ]);
    expect(container.textContent).toContain('[missing][nowhere]');
    expect(container.textContent).not.toContain('[guide]:');
    // The reference picture resolves to its address, which waits for the user to ask for it.
    expect(container.querySelector('.answer-image-address')?.textContent).toBe('https://example.com/chart.png');
    // The first note called twice keeps its number.
    const calls = [...container.querySelectorAll('sup')].filter((node) => node.closest('section') === null);
    expect(calls.map((node) => node.textContent)).toEqual(['1', '2', '1']);
    expect([...container.querySelectorAll('section.footnotes li')].map((node) => node.textContent?.replace(/\s*↩[\s\S]*$/, '').trim())).toEqual([
      'Where the claim comes from, with the guide.',
      'A second note.',
    ]);
    // A loose list stays one list.
    expect([...container.querySelectorAll('ol')].filter((node) => node.closest('section') === null)).toHaveLength(1);
  });

  it('reads again only the block that changed, and every block once a definition arrives', () => {
    const reader = new AnswerDocument();
    const start = 'First [x] block.\n\nSecond block.\n\nThird';
    const before = reader.pieces(start);
    const grown = reader.pieces(`${start} grows`);
    expect(grown.slice(0, 2).map((piece) => piece.root)).toEqual(before.slice(0, 2).map((piece) => piece.root));
    expect(grown[0].root).toBe(before[0].root);
    expect(grown[1].root).toBe(before[1].root);
    expect(grown[2].key).not.toBe(before[2].key);
    // The definition makes the first block's bracket a link: only it reads again.
    const defined = reader.pieces(`${start} grows\n\n[x]: https://example.com/x`);
    expect(defined[0].key).not.toBe(grown[0].key);
    expect(defined[1].root).toBe(grown[1].root);
  });

  it('keeps the notes as they were while blocks without calls are added above them', () => {
    const start = 'A claim.[^a]\n\n[^a]: The source.\n\nMore';
    const reader = new AnswerDocument();
    const notes = reader.pieces(start).at(-1);
    const grown = reader.pieces(`${start} text.\n\nAnother block`).at(-1);
    expect(notes?.notes).toBe(true);
    expect(grown?.root).toBe(notes?.root);

    // Rendered, the section is the same element: it is not built again at every new block.
    const { container, rerender } = render(<AnswerMarkdown text={start} />);
    const section = container.querySelector('section.footnotes');
    expect(section).not.toBeNull();
    rerender(<AnswerMarkdown text={`${start} text.\n\nAnother block`} />);
    expect(container.querySelector('section.footnotes')).toBe(section);
    rerender(<AnswerMarkdown text={`${start} text.\n\nAnother block, another claim.[^a]`} />);
    // The note now links back to both calls.
    expect(container.querySelector('section.footnotes')?.textContent?.match(/↩/g)).toHaveLength(2);
  });
});
