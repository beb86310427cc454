// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import AskApp from './AskApp';
import { harness } from './conversation/testing/askHarness';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = createFakeBridge({ label: 'ask' });
  bridge.handle('get_ask_window_presentation_id', () => 4);
  bridge.handle('get_ask_panel_mode', () => 'bar');
  bridge.handle('complete_ask_close', () => true);
  bridge.handle('get_ask_window_expanded', () => false);
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.restoreAllMocks();
});

async function mount() {
  const view = render(<AskApp />);
  await act(async () => {
    await bridge.settle();
  });
  return view;
}

describe('AskApp', () => {
  it('adopts the presentation on start: its mode, and the composer focused', async () => {
    const { container } = await mount();
    expect(container.querySelector('.ask-app')?.getAttribute('data-mode')).toBe('bar');
    expect(document.activeElement?.className).toBe('ask-composer-input');
  });

  it('closes the current presentation on Escape, but not while an input method composes', async () => {
    await mount();
    fireEvent.keyDown(window, { key: 'Escape', isComposing: true });
    expect(bridge.callsTo('complete_ask_close')).toEqual([]);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(bridge.callsTo('complete_ask_close')).toEqual([{ presentationId: 4 }]);
  });

  it('focuses the composer on a focus request from native only', async () => {
    const { container } = await mount();
    const close = container.querySelector('.ask-close') as HTMLButtonElement;
    close.focus();
    await act(async () => {
      bridge.deliver('ask://composer-focus-requested', { presentationId: 4, version: 1 }, 'pet');
      await bridge.settle();
    });
    expect(document.activeElement).toBe(close);
    await act(async () => {
      bridge.deliver('ask://composer-focus-requested', { presentationId: 3, version: 1 }, 'native');
      await bridge.settle();
    });
    expect(document.activeElement).toBe(close);
    await act(async () => {
      bridge.deliver('ask://composer-focus-requested', { presentationId: 4, version: 1 }, 'native');
      await bridge.settle();
    });
    expect(document.activeElement?.className).toBe('ask-composer-input');
  });

  it('leaves the composer empty after a close: the text typed goes with the closed panel', async () => {
    const { container } = await mount();
    const typed = () => (container.querySelector('.ask-composer-input') as HTMLTextAreaElement).value;
    fireEvent.change(container.querySelector('.ask-composer-input') as HTMLTextAreaElement, { target: { value: 'half a thought' } });
    await act(async () => {
      bridge.deliver('ask://close-requested', { presentationId: 4, version: 1 }, 'native');
      await bridge.settle();
    });
    expect(bridge.callsTo('complete_ask_close')).toEqual([{ presentationId: 4 }]);
    expect(typed()).toBe('');
    // A close the native side refuses keeps the text.
    bridge.handle('complete_ask_close', () => false);
    await act(async () => {
      bridge.deliver('ask://presented', { presentationId: 5, version: 1 }, 'native');
      await bridge.settle();
    });
    fireEvent.change(container.querySelector('.ask-composer-input') as HTMLTextAreaElement, { target: { value: 'kept' } });
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape' });
      await bridge.settle();
    });
    expect(typed()).toBe('kept');
  });

  it('shows the expand toggle as native has it: read at load, ended when native ends it', async () => {
    bridge.handle('get_ask_panel_mode', () => 'panel');
    bridge.handle('get_ask_window_expanded', () => true);
    const { container } = await mount();
    const pressed = () => container.querySelector('.ask-expand')?.getAttribute('aria-pressed');
    expect(pressed()).toBe('true');
    await act(async () => {
      bridge.deliver('ask://expansion-ended', null, 'ask');
      await bridge.settle();
    });
    expect(pressed()).toBe('true');
    await act(async () => {
      bridge.deliver('ask://expansion-ended', null, 'native');
      await bridge.settle();
    });
    expect(pressed()).toBe('false');
    // The user's own toggle still works after it.
    bridge.handle('set_ask_window_expanded', () => null);
    await act(async () => {
      fireEvent.click(container.querySelector('.ask-expand') as HTMLButtonElement);
      await bridge.settle();
    });
    expect(bridge.callsTo('set_ask_window_expanded')).toEqual([{ expanded: true }]);
    expect(pressed()).toBe('true');
  });

  it('sends nothing for a blank message', async () => {
    const { container } = await mount();
    const input = container.querySelector('.ask-composer-input') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(container.querySelectorAll('.ask-answer')).toHaveLength(0);
    expect(bridge.callsTo('mark_ask_message_sent')).toEqual([]);
  });

  it('keeps the conversation when the page goes away or is hidden without a close', async () => {
    const { conversation } = harness();
    const persist = vi.spyOn(conversation, 'persist').mockResolvedValue();
    render(<AskApp conversation={conversation} />);
    await act(async () => {
      await bridge.settle();
    });
    window.dispatchEvent(new Event('pagehide'));
    expect(persist).toHaveBeenCalledTimes(1);
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(persist).toHaveBeenCalledTimes(2);
  });
});
