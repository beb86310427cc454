// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { createSettingsControls } from '../main/settingsControls';
import { DEFAULT_SETTINGS_VIEW, type SettingsView } from '../main/settingsView';
import type { ShellSheetProps } from '../main/sheets';
import { displaySize } from './GeneralSettingsPanel';
import SettingsSheet from './SettingsSheet';
import WellnessSheet from './WellnessSheet';

const ANSWER = { accountUid: null, settings: {}, userPetCache: null };

let bridge: FakeBridge;

function propsFor(view: Partial<SettingsView>, overrides: Partial<ShellSheetProps> = {}) {
  const tracked: unknown[] = [];
  const track = (name: string, properties?: Record<string, unknown>) =>
    tracked.push(properties === undefined ? name : [name, properties]);
  const props: ShellSheetProps = {
    page: 'general',
    view: { ...DEFAULT_SETTINGS_VIEW, ...view },
    controls: createSettingsControls({
      apply: () => undefined,
      rememberedWellness: () => ({ enabled: true, frequency: 'balanced' }),
      setLaunchAtStartupPending: () => undefined,
      setWellnessSavePending: () => undefined,
      track,
    }),
    launchAtStartupPending: false,
    wellnessSavePending: false,
    session: null,
    authError: null,
    currentUid: () => null,
    currentPet: { name: 'Mochi', sex: 'girl' },
    onSelectPage: vi.fn(),
    onClose: vi.fn(),
    onSignIn: vi.fn(),
    onSignOut: vi.fn(async () => undefined),
    onDeleteAccount: vi.fn(),
    openExternalLink: vi.fn(async () => undefined),
    track,
    ...overrides,
  };
  return { props, tracked };
}

describe('the general settings', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
    // The banner's requests fail: the built-in banner stays.
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 503 })));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each<[number, number, number]>([
    [0.873, 87, (62 / 155) * 100],
    [0.25, 25, 0],
    [1.8, 180, 100],
    [0.1, 10, 0],
  ])('shows a pet scale of %s as %s %% along the track', (scale, percent, fill) => {
    const size = displaySize(scale);
    expect(size.percent).toBe(percent);
    expect(size.fill).toBeCloseTo(fill, 6);
  });

  it('sends each control its command', async () => {
    bridge.handle('set_launch_at_startup', () => ANSWER);
    bridge.handle('set_pet_scale', () => ANSWER);
    const { props, tracked } = propsFor({ launchAtStartup: true, petScale: 0.873 });
    render(<SettingsSheet {...props} />);
    await act(() => bridge.settle());

    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
    expect(screen.getByLabelText('Display size 87%')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Launch at startup' }));
    fireEvent.change(screen.getByLabelText('Display size 87%'), { target: { value: '120' } });
    fireEvent.click(screen.getByRole('button', { name: 'Join Our Community' }));
    await act(() => bridge.settle());

    expect(bridge.callsTo('set_launch_at_startup')).toEqual([{ enabled: false }]);
    expect(bridge.callsTo('set_pet_scale')).toEqual([{ scale: 1.2 }]);
    expect(tracked).toContainEqual(['setting_referral_click', { destination: 'discord' }]);
    expect(props.openExternalLink).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\//));
  });

  it('moves the display size at each step before the native answers, then shows what is stored', async () => {
    bridge.handle('set_pet_scale', () => ANSWER);
    const { props } = propsFor({ petScale: 1.8 });
    render(<SettingsSheet {...props} />);
    await act(() => bridge.settle());

    // Two steps before any answer: the second starts where the first left the slider.
    fireEvent.change(screen.getByLabelText('Display size 180%'), { target: { value: '175' } });
    const slider = screen.getByLabelText('Display size 175%') as HTMLInputElement;
    expect(slider.value).toBe('175');
    fireEvent.change(slider, { target: { value: '170' } });
    expect((screen.getByLabelText('Display size 170%') as HTMLInputElement).value).toBe('170');
    await act(() => bridge.settle());

    expect(bridge.callsTo('set_pet_scale')).toEqual([{ scale: 1.75 }, { scale: 1.7 }]);
    // Answered: the sheet shows the stored scale again (this view was never updated).
    expect(screen.getByLabelText('Display size 180%')).toBeTruthy();
  });

  it('picks a language by keyboard, sends nothing for the current one, and shows a failure', async () => {
    bridge.fail('set_locale', 'disk full');
    const { props } = propsFor({ locale: 'en' });
    render(<SettingsSheet {...props} />);
    const picker = screen.getByRole('combobox', { name: 'Language' });
    expect(picker.textContent).toBe('English');

    picker.focus();
    fireEvent.keyDown(picker, { key: 'ArrowDown' });
    const options = within(screen.getByRole('listbox')).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual(['English', '日本語', '한국어']);
    // Up from the first wraps to the last; Home goes back to the first.
    fireEvent.keyDown(picker, { key: 'ArrowUp' });
    expect(options[2].getAttribute('data-highlighted')).toBe('true');
    fireEvent.keyDown(picker, { key: 'Home' });
    fireEvent.keyDown(picker, { key: 'Enter' });
    expect(screen.queryByRole('listbox')).toBeNull();
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_locale')).toEqual([]);

    fireEvent.keyDown(picker, { key: 'ArrowDown' });
    fireEvent.keyDown(picker, { key: 'ArrowDown' });
    fireEvent.keyDown(picker, { key: ' ' });
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_locale')).toEqual([{ locale: 'ja' }]);
    expect(screen.getByText('Could not save the language. Please try again.').getAttribute('role'))
      .toBe('alert');

    fireEvent.keyDown(picker, { key: 'ArrowDown' });
    fireEvent.keyDown(picker, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('asks to delete or sign out a signed-in account, and offers providers signed out', async () => {
    const session = { uid: 'u1', displayName: null, email: 'kit@example.com', photoUrl: null };
    const { props } = propsFor({}, { session });
    const view = render(<SettingsSheet {...props} />);
    expect(screen.getByText('K')).toBeTruthy();
    expect(screen.getByText('Signed-in account')).toBeTruthy();
    // Signed in, the card does not ask to sign in.
    expect(
      screen.getByText('Your pets and their progress are kept with this account on every device.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(props.onDeleteAccount).toHaveBeenCalledTimes(1);

    // Logout asks first; Cancel keeps the account signed in.
    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    expect(screen.getByRole('dialog', { name: 'Log out?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: 'Log out?' })).toBeNull();
    expect(props.onSignOut).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    fireEvent.click(screen.getByRole('button', { name: 'Log out' }));
    expect(props.onSignOut).toHaveBeenCalledTimes(1);

    view.rerender(<SettingsSheet {...props} session={null} />);
    expect(
      screen.getAllByRole('button', { name: /^Continue with/ }).map((b) => b.textContent),
    ).toEqual(['Continue with Google', 'Continue with Apple', 'Continue with Facebook']);
    expect(
      screen.getByText('Sign in to keep your pets and their progress with you on every device.'),
    ).toBeTruthy();
  });

  it('shows the phone app QR code and closes it with Escape', () => {
    const { props, tracked } = propsFor({});
    render(<SettingsSheet {...props} />);
    fireEvent.click(screen.getByRole('button', { name: /Have a pet you miss\?/ }));
    const dialog = screen.getByRole('dialog', { name: 'Corvel' });
    expect(within(dialog).getByRole('img', { name: 'QR code for the Corvel iOS companion app' }))
      .toBeTruthy();
    expect(tracked).toContainEqual(['setting_referral_click', { destination: 'corvel' }]);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Corvel' })).toBeNull();
  });

  it('speaks of the pet on the Integrations tab and asks to sign in for Gmail', () => {
    const { props } = propsFor({}, { page: 'integrations' });
    render(<SettingsSheet {...props} />);
    expect(
      screen.getByText(
        'Connect your apps to help her do more for you. Everything here is optional.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('Sign in to connect Gmail.')).toBeTruthy();
    expect((screen.getByRole('switch', { name: 'Connect Gmail' }) as HTMLButtonElement).disabled)
      .toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'General' }));
    expect(props.onSelectPage).toHaveBeenCalledWith('general');
  });
});

describe('the wellness sheet', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  it('sends the switch and the frequency, and holds still while a save runs', async () => {
    bridge.handle('set_wellness_preferences', () => ANSWER);
    const { props } = propsFor({ wellnessEnabled: true, wellnessFrequency: 'balanced' });
    const view = render(<WellnessSheet {...props} />);
    fireEvent.click(screen.getByRole('radio', { name: 'More often' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_wellness_preferences')).toEqual([
      { enabled: true, frequency: 'more' },
    ]);
    view.rerender(<WellnessSheet {...props} wellnessSavePending />);
    expect(
      (screen.getByRole('switch', { name: 'Join wellness moments' }).closest('fieldset') as HTMLFieldSetElement)
        .disabled,
    ).toBe(true);
  });
});
