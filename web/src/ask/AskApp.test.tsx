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
