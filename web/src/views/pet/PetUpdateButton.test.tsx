// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import PetUpdateButton from './PetUpdateButton';
import { usePetUpdatePrompt } from './usePetUpdatePrompt';

// The pet's side as PetView puts it together: the relayed offer and the button.
function PetSide(props: { available: boolean; closeMenu?: () => void; onPet?: () => void }) {
  const prompt = usePetUpdatePrompt();
  return (
    <div onPointerDown={props.onPet} onClick={props.onPet} onDoubleClick={props.onPet}>
      <span data-testid="prompt-object">{prompt === null ? 'none' : `${prompt.kind}:${prompt.version}`}</span>
      <PetUpdateButton prompt={prompt} petAvailable={props.available} closeSkillMenuQuietly={props.closeMenu} />
    </div>
  );
}

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeBridge({ label: 'pet' });
  bridge.handle('plugin:window|is_visible', () => true);
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const requests = () => bridge.emitted.filter((e) => e.event === 'app-update:request' && e.target === 'main');
const toMain = (event: string) => bridge.emitted.filter((e) => e.event === event && e.target === 'main');

async function flush() {
  await act(async () => {
    await bridge.settle();
  });
}

describe('the pet side of the update offer', () => {
  it('asks at once and every 30 seconds, so a pet that started first still gets the offer', async () => {
    render(<PetSide available />);
    await flush();
    expect(requests()).toHaveLength(1);
    // The main window was not listening yet: nothing came back.
    expect(screen.queryByRole('button')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    expect(requests()).toHaveLength(2);
    act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'ready' }, 'main'));
    await flush();
    expect(screen.getByRole('button').textContent).toBe('Relaunch to update Go!');
    expect(toMain('app-update:shown')).toEqual([{ event: 'app-update:shown', payload: 'desktop_pet', target: 'main' }]);
  });

  it('takes only the exact payload; null removes the button; the same offer is not shown again', async () => {
    render(<PetSide available />);
    await flush();
    act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'failed' }, 'main'));
    await flush();
    expect(screen.getByRole('button').textContent).toBe('Download to update Go!');
    for (const bad of [{ version: '3.1.3', kind: 'ready', extra: 1 }, { version: '', kind: 'ready' }, { version: '3.1.3', kind: 'other' }, 'ready']) {
      act(() => bridge.deliver('app-update:state', bad, 'main'));
    }
    act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'failed' }, 'main'));
    await flush();
    expect(screen.getByTestId('prompt-object').textContent).toBe('failed:3.1.2');
    expect(toMain('app-update:shown')).toHaveLength(1);
    act(() => bridge.deliver('app-update:state', null, 'main'));
    await flush();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows nothing while the pet is busy, closes a skill menu when it appears, and keeps presses off the pet', async () => {
    const closeMenu = vi.fn();
    const onPet = vi.fn();
    const view = render(<PetSide available={false} closeMenu={closeMenu} onPet={onPet} />);
    await flush();
    act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'ready' }, 'main'));
    await flush();
    expect(screen.queryByRole('button')).toBeNull();
    expect(toMain('app-update:shown')).toHaveLength(0);
    view.rerender(<PetSide available closeMenu={closeMenu} onPet={onPet} />);
    await flush();
    expect(closeMenu).toHaveBeenCalledTimes(1);
    const button = screen.getByRole('button');
    fireEvent.pointerDown(button);
    fireEvent.doubleClick(button);
    fireEvent.click(button);
    expect(onPet).not.toHaveBeenCalled();
    await flush();
    expect(toMain('app-update:action')).toEqual([{ event: 'app-update:action', payload: 'desktop_pet', target: 'main' }]);
  });

  it('reports nothing shown while the pet window is hidden', async () => {
    bridge.handle('plugin:window|is_visible', () => false);
    render(<PetSide available />);
    await flush();
    act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'ready' }, 'main'));
    await flush();
    expect(screen.getByRole('button')).toBeTruthy();
    expect(toMain('app-update:shown')).toHaveLength(0);
  });
});
