// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { RelayBridge } from './mainPromptRelay';
import { updaterSide } from './testing';
import UpdatePromptDialog from './UpdatePromptDialog';
import { useUpdateController } from './useUpdateController';

const NO_RELAY: RelayBridge = {
  emitTo: () => Promise.resolve(),
  listen: () => Promise.resolve(() => undefined),
};

// The shell's use of the controller: the dialog unless the fullscreen overlay shows.
function Shell(props: { side: ReturnType<typeof updaterSide>; overlay: boolean; visible: boolean }) {
  const updates = useUpdateController({
    isPet: false,
    isScreensaver: false,
    openExternalUrl: props.side.deps.openExternalUrl,
    track: props.side.deps.track,
    suppressMainPrompt: props.overlay,
    deps: props.side.deps,
    relayBridge: NO_RELAY,
    notices: { subscribe: () => () => undefined, setReleaseTarget: () => undefined },
    isWindowVisible: () => Promise.resolve(props.visible),
  });
  return updates.availableUpdate !== null && !props.overlay ? (
    <UpdatePromptDialog
      prompt={updates.availableUpdate}
      running={updates.updateRunning}
      onAction={() => updates.runUpdate('main_app')}
    />
  ) : null;
}

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const appears = (side: ReturnType<typeof updaterSide>) =>
  side.tracked.filter(([name]) => name === 'update_appear');

describe('the main window update dialog', () => {
  it('offers the relaunch, disables its button while it runs and records the appear event once', async () => {
    const side = updaterSide();
    side.offers.push({ rid: 1, version: '3.1.2' });
    let finishAsk: () => void = () => undefined;
    side.deps.closeAsk = () => new Promise<void>((resolve) => (finishAsk = resolve));
    render(<Shell side={side} overlay={false} visible />);
    await flush();
    expect(screen.getByRole('alertdialog', { name: 'A new version is ready' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /close/i })).toBeNull();
    expect(appears(side)).toEqual([['update_appear', { result: 'success', source: 'main_app' }]]);
    // Focus changes while it stays visible record nothing more.
    act(() => void window.dispatchEvent(new Event('focus')));
    await flush();
    expect(appears(side)).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Relaunch Now' }));
    await flush();
    const busy = screen.getByRole('button', { name: 'Relaunching…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    finishAsk();
    await flush();
    expect(side.calls.some((call) => call.command === 'plugin:process|restart')).toBe(true);
    expect(side.tracked).toContainEqual(['update_click', { source: 'main_app' }]);
  });

  it('is hidden under the fullscreen overlay and records no appear event there', async () => {
    const side = updaterSide();
    side.offers.push({ rid: 1, version: '3.1.2' });
    const view = render(<Shell side={side} overlay visible />);
    await flush();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(appears(side)).toEqual([]);
    view.rerender(<Shell side={side} overlay={false} visible />);
    await flush();
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    expect(appears(side)).toHaveLength(1);
  });

  it('shows the failed offer with its download button', async () => {
    const side = updaterSide();
    side.records.write({ version: '3.2.0', firstFailedAt: Date.now() - 86_400_000, pendingInstall: false });
    render(<Shell side={side} overlay={false} visible />);
    await flush();
    expect(screen.getByRole('alertdialog', { name: 'A new version is available' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Download Now' }));
    await flush();
    expect(side.opened).toEqual(['https://corvelle.app/download']);
    expect(side.tracked).toContainEqual(['update_official_website_appear', { result: 'failed', source: 'main_app' }]);
  });
});
