// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import MoveInOverlay from './MoveInOverlay';
import type { MoveInPresentation } from './pets/moveInPresentation';

const LOADING: MoveInPresentation = {
  petId: 'p1',
  name: 'Kumo',
  attemptId: 'move-in-1',
  phase: 'loading',
  progress: { ready: 1, total: 3 },
  stage: 'process',
  failure: null,
  dismissed: false,
};
const FAILED: MoveInPresentation = {
  ...LOADING,
  phase: 'failed',
  failure: { source: 'asset_cache', detail: 'HTTP 403 for https://media.test/05.mp4' },
};

function show(presentation: MoveInPresentation | null) {
  const onRetry = vi.fn();
  const onDismiss = vi.fn();
  render(<MoveInOverlay presentation={presentation} onRetry={onRetry} onDismiss={onDismiss} />);
  return { onRetry, onDismiss };
}

describe('the move-in overlay', () => {
  afterEach(cleanup);

  it('shows the pet moving in with its progress; Escape hides it', () => {
    const { onDismiss } = show(LOADING);
    const dialog = screen.getByRole('dialog', { name: 'Kumo is moving in' });
    const bar = screen.getByRole('progressbar');
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax')]).toEqual(['1', '3']);
    expect(dialog.textContent).toContain('Preparing videos…');
    expect(dialog.textContent).toContain('1 of 3 videos ready');
    // Focus starts inside, on its one button.
    expect(document.activeElement?.textContent).toBe('Wait in the background');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('draws nothing once hidden or when no move-in runs', () => {
    show({ ...LOADING, dismissed: true });
    show(null);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each<[MoveInPresentation['failure'], string]>([
    [FAILED.failure, 'Some of Kumo’s videos couldn’t be downloaded.'],
    [{ source: 'timeout', detail: null }, 'Moving in is taking much longer than it should.'],
    [{ source: 'activation', detail: 'poisoned lock' }, 'Kumo couldn’t be made your shown pet.'],
  ])('tells why it failed (%j)', (failure, text) => {
    show({ ...FAILED, failure });
    const dialog = screen.getByRole('alertdialog', { name: 'Kumo couldn’t move in' });
    expect(dialog.textContent).toContain(text);
    if (failure?.detail) {
      expect(dialog.textContent).toContain(`Details: ${failure.detail}`);
    }
  });

  it('offers Retry first, keeps Tab inside, and closes on Escape', () => {
    const { onRetry, onDismiss } = show(FAILED);
    const dialog = screen.getByRole('alertdialog');
    const retry = screen.getByRole('button', { name: 'Retry' });
    const later = screen.getByRole('button', { name: 'Not now' });
    expect(document.activeElement).toBe(retry);
    later.focus();
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(document.activeElement).toBe(retry);
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(later);

    fireEvent.click(retry);
    expect(onRetry).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
