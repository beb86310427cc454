// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { afterEach, describe, expect, it } from 'vitest';

import AnswerMarkdown from './AnswerMarkdown';
import { markdownBlocks } from './markdownBlocks';

afterEach(cleanup);

const FENCED = ['```', 'a', '', 'b', '```', '', 'after'].join('\n');
const LIST = ['- one', '', '  more of one', '- two', '', 'Next'].join('\n');

describe('markdownBlocks', () => {
  it.each<[string, string, string[]]>([
    ['one paragraph', 'Hello', ['Hello']],
    ['two paragraphs', 'One\n\nTwo', ['One\n', 'Two']],
    ['a blank line inside a fence', FENCED, ['```\na\n\nb\n```\n', 'after']],
    ['an unclosed fence (still streaming)', '```\na\n\nb', ['```\na\n\nb']],
    ["a list item's indented continuation", LIST, ['- one\n\n  more of one\n- two\n', 'Next']],
    ['trailing blank lines stay with the last block', 'One\n\n', ['One\n\n']],
    ['a loose list stays one block', '1. first\n\n2. second\n\nAfter', ['1. first\n\n2. second\n', 'After']],
  ])('%s', (_, text, blocks) => {
    expect(markdownBlocks(text)).toEqual(blocks);
    expect(markdownBlocks(text).join('\n')).toBe(text);
  });

  it('renders the same document as the whole answer in one piece', () => {
    const answer = ['# Title', '', 'Text with `code`.', '', FENCED, '', LIST, '', '| a | b |', '|---|---|', '| 1 | 2 |', '', '1. first', '2. second'].join('\n');
    const split = render(<AnswerMarkdown text={answer} />).container.querySelector('.answer-markdown')?.innerHTML;
    cleanup();
    const whole = render(<Markdown remarkPlugins={[remarkGfm]}>{answer}</Markdown>).container.innerHTML;
    expect(split?.replace(/\n/g, '')).toBe(whole.replace(/\n/g, ''));
  });
});
