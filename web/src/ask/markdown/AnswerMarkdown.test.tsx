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

  it.each([
    ['plain http', '![a cat](http://example.test/cat.png)'],
    ['a data address', '![a cat](data:image/png;base64,iVBORw0KGgo=)'],
    ['a protocol-relative address', '![a cat](//example.test/cat.png)'],
  ])('shows an image from %s as its alt text', (_, text) => {
    const { container } = render(<AnswerMarkdown text={text} />);
    expect(container.querySelector('img, button')).toBeNull();
    expect(container.textContent).toBe('a cat');
  });

  it('loads a remote image only when asked, after showing where it comes from', () => {
    // Chat text in the address: rendering alone must fetch nothing.
    const address = 'https://images.example.test/pixel.png?q=my%20secret%20question';
    const { container } = render(<AnswerMarkdown text={`See ![a chart](${address}) and ![](https://b.example.test/x.png)`} />);
    expect(container.querySelector('img')).toBeNull();
    expect([...container.querySelectorAll('.answer-image-address')].map((node) => node.textContent)).toEqual([
      address,
      'https://b.example.test/x.png',
    ]);
    const [first] = container.querySelectorAll<HTMLButtonElement>('button.answer-image-show');
    expect(first?.textContent).toBe('Show imagea chart');
    fireEvent.click(first!);
    const images = container.querySelectorAll('img');
    expect(images).toHaveLength(1);
    expect(images[0]?.getAttribute('src')).toBe(address);
    expect(images[0]?.getAttribute('alt')).toBe('a chart');
    expect(images[0]?.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(container.querySelectorAll('button.answer-image-show')).toHaveLength(1);
  });
});
