// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { installContextMenuRule } from './contextMenu';
import type { WindowKind } from './windowKind';

const TARGETS: Record<string, string> = {
  input: '<input id="target">',
  textarea: '<textarea id="target"></textarea>',
  'inside contenteditable': '<div contenteditable="true"><b id="target">x</b></div>',
  'plain text': '<p id="target">x</p>',
  'contenteditable false': '<div contenteditable="false"><b id="target">x</b></div>',
};

describe('the context-menu rule', () => {
  let remove = () => {};
  afterEach(() => {
    remove();
    document.body.innerHTML = '';
  });

  it.each([
    ['main', 'input', true],
    ['main', 'plain text', false],
    ['main', 'contenteditable false', false],
    ['ask', 'textarea', true],
    ['report', 'inside contenteditable', true],
    ['pet', 'input', false],
    ['screensaver', 'textarea', false],
    ['reminder', 'input', false],
    ['assistant-tutorial', 'inside contenteditable', false],
  ] as const)('%s window, right click on %s: menu %s', (kind, target, shown) => {
    remove = installContextMenuRule(window, kind as WindowKind);
    document.body.innerHTML = TARGETS[target];
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('target')?.dispatchEvent(event);
    expect(!event.defaultPrevented).toBe(shown);
  });
});
