// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn(() => Promise.resolve(true));
vi.mock('../../frame/bridge', () => ({ invoke: (...args: unknown[]) => invoke(...(args as [])) }));

import AnswerMarkdown from './AnswerMarkdown';

afterEach(cleanup);
beforeEach(() => invoke.mockClear());

describe('AnswerMarkdown', () => {
  it.each([
    ['a raw script', 'before <script>window.__ran = 1</script> after', 'script'],
    ['an image with onerror', '<img src=x onerror="window.__ran = 1">', 'img'],
    ['a raw iframe', '<iframe src="https://example.test"></iframe>', 'iframe'],
  ])('leaves %s inert, shown as text', (_, text, tag) => {
    const { container } = render(<AnswerMarkdown text={text} />);
    expect(container.querySelector(tag)).toBeNull();
    expect(container.querySelector('[onerror]')).toBeNull();
    expect((window as { __ran?: number }).__ran).toBeUndefined();
    expect(container.textContent).toContain('<');
  });

  it.each([
    ['javascript:', '[run](javascript:alert(1))'],
    ['data:', '[doc](data:text/html;base64,PHNjcmlwdD4=)'],
    ['file:', '[disk](file:///etc/passwd)'],
  ])('shows a %s link as plain text that opens nothing', (_, text) => {
    const { container } = render(<AnswerMarkdown text={text} />);
    expect(container.querySelector('a, button')).toBeNull();
    expect(container.querySelector('.answer-link-inert')).not.toBeNull();
  });

  it.each([
    ['https', '[site](https://example.test/page)', 'https://example.test/page'],
    ['mailto', '[mail](mailto:someone@example.test)', 'mailto:someone@example.test'],
  ])('opens an %s link through the desktop, never in the window', (_, text, url) => {
    const { container } = render(<AnswerMarkdown text={text} />);
    expect(container.querySelector('a')).toBeNull();
    const button = container.querySelector('button.answer-link') as HTMLButtonElement;
    fireEvent.click(button);
    expect(invoke).toHaveBeenCalledWith('open_external_url', { url });
  });

  it('renders lists, tables and code blocks', () => {
    const text = ['- one', '- two', '', '| a | b |', '| - | - |', '| 1 | 2 |', '', '```', 'let x = 1;', '```'].join('\n');
    const { container } = render(<AnswerMarkdown text={text} />);
    expect(container.querySelectorAll('li')).toHaveLength(2);
    expect(container.querySelectorAll('td')).toHaveLength(2);
    expect(container.querySelector('pre code')?.textContent).toBe('let x = 1;\n');
  });

  it('shows an image from an address the page may not load as its alt text', () => {
    const { container } = render(<AnswerMarkdown text="![a cat](http://example.test/cat.png)" />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('a cat');
  });
});
