// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import DeviceAccessSection from './DeviceAccessSection';

const record = (grantedFolders: string[], suspendedFolders: string[] = []) => ({
  grantedFolders,
  suspendedFolders,
  scriptsEnabled: false,
  locationToolEnabled: false,
});

let bridge: FakeBridge;

async function shown(folders: string[]) {
  bridge.handle('get_device_access', () => record(folders));
  render(<DeviceAccessSection />);
  await act(() => bridge.settle());
}

describe('assistant access on this computer', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  it('says so when no folder is granted', async () => {
    await shown([]);
    expect(screen.getByText("The assistant can't use any folder on this computer yet.")).toBeTruthy();
    expect(screen.queryByRole('listitem')).toBeNull();
  });

  it('adds the folder the user chose in the dialog and keeps the list on cancel', async () => {
    await shown(['~/Documents']);
    bridge.handle('add_device_granted_folder', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Add folder…' }));
    await act(() => bridge.settle());
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      '~/DocumentsRemove',
    ]);

    bridge.handle('add_device_granted_folder', () => record(['~/Documents', '~/work']));
    fireEvent.click(screen.getByRole('button', { name: 'Add folder…' }));
    await act(() => bridge.settle());
    expect(screen.getByRole('button', { name: 'Remove ~/work' })).toBeTruthy();
    // The page never names the folder: the dialog does.
    expect(bridge.callsTo('add_device_granted_folder')).toEqual([{}, {}]);
  });

  it('removes a folder by the path it shows', async () => {
    await shown(['~/Documents', '/srv/shared']);
    bridge.handle('remove_device_granted_folder', () => record(['~/Documents']));
    fireEvent.click(screen.getByRole('button', { name: 'Remove /srv/shared' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('remove_device_granted_folder')).toEqual([{ path: '/srv/shared' }]);
    expect(screen.queryByText('/srv/shared')).toBeNull();
  });

  it('says which folders were moved or replaced and grants one again through the dialog', async () => {
    bridge.handle('get_device_access', () => record(['~/Documents', '~/work'], ['~/work']));
    render(<DeviceAccessSection />);
    await act(() => bridge.settle());
    const [documents, work] = screen.getAllByRole('listitem');
    expect(documents.textContent).toBe('~/DocumentsRemove');
    expect(work.textContent).toContain("The assistant can't use it until you grant it again.");
    expect(screen.queryByRole('button', { name: 'Grant ~/Documents again' })).toBeNull();

    bridge.handle('add_device_granted_folder', () => record(['~/Documents', '~/work']));
    fireEvent.click(screen.getByRole('button', { name: 'Grant ~/work again' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('add_device_granted_folder')).toEqual([{}]);
    expect(screen.queryByText(/until you grant it again/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Grant ~/work again' })).toBeNull();
  });

  it('shows a failure and refuses a record of another shape', async () => {
    bridge.handle('get_device_access', () => ({ ...record([]), extra: true }));
    render(<DeviceAccessSection />);
    await act(() => bridge.settle());
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't load the folders the assistant may use.",
    );
    expect(
      (screen.getByRole('button', { name: 'Add folder…' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it("turns the assistant's location tool on and off with the switch, off at first", async () => {
    await shown([]);
    const name = "Let the assistant see this computer's approximate location";
    const toggle = () => screen.getByRole('switch', { name });
    expect(toggle().getAttribute('aria-checked')).toBe('false');
    bridge.handle('set_device_location_tool_enabled', (args) => ({
      ...record([]),
      locationToolEnabled: args.enabled,
    }));
    fireEvent.click(toggle());
    await act(() => bridge.settle());
    expect(toggle().getAttribute('aria-checked')).toBe('true');
    fireEvent.click(toggle());
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_device_location_tool_enabled')).toEqual([
      { enabled: true },
      { enabled: false },
    ]);
    expect(toggle().getAttribute('aria-checked')).toBe('false');
  });

  it('keeps the switch as it was when the change fails', async () => {
    await shown([]);
    bridge.fail('set_device_location_tool_enabled', 'disk full');
    const toggle = screen.getByRole('switch', {
      name: "Let the assistant see this computer's approximate location",
    });
    fireEvent.click(toggle);
    await act(() => bridge.settle());
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't change whether the assistant may see this computer's location.",
    );
  });
});

describe('the switch for the assistant’s commands and scripts', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  const scriptsSwitch = () =>
    screen.getByRole('switch', {
      name: 'Let the assistant run commands and scripts on this computer',
    }) as HTMLButtonElement;

  it('shows the stored value and stores the change through the native command', async () => {
    bridge.handle('get_device_access', () => ({ ...record([]), scriptsEnabled: true }));
    render(<DeviceAccessSection />);
    await act(() => bridge.settle());
    expect(scriptsSwitch().getAttribute('aria-checked')).toBe('true');
    expect(scriptsSwitch().getAttribute('aria-describedby')).toBeTruthy();
    expect(
      screen.getByText(/sending, moving and deleting mail, calendar and reminder items/),
    ).toBeTruthy();

    // The native side answers what it stored, and the switch shows that.
    bridge.handle('set_device_script_enabled', () => false);
    fireEvent.click(scriptsSwitch());
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_device_script_enabled')).toEqual([{ enabled: false }]);
    expect(scriptsSwitch().getAttribute('aria-checked')).toBe('false');

    bridge.handle('set_device_script_enabled', () => false);
    fireEvent.click(scriptsSwitch());
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_device_script_enabled')).toEqual([
      { enabled: false },
      { enabled: true },
    ]);
    expect(scriptsSwitch().getAttribute('aria-checked')).toBe('false');
  });

  it('keeps the value and says so when the change fails', async () => {
    await shown([]);
    expect(scriptsSwitch().getAttribute('aria-checked')).toBe('false');
    bridge.fail('set_device_script_enabled', 'disk full');
    fireEvent.click(scriptsSwitch());
    await act(() => bridge.settle());
    expect(scriptsSwitch().getAttribute('aria-checked')).toBe('false');
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't change whether the assistant may run commands and scripts.",
    );
  });
});
