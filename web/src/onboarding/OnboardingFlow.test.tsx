// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type AdoptionCatalog, builtInCatalog, type Companion } from './catalog';
import OnboardingFlow, { type OnboardingFlowProps } from './OnboardingFlow';

const [papi, bean] = builtInCatalog().companions as [Companion, Companion];
const live: AdoptionCatalog = { companions: [papi, bean], viewer: { adoptedCompanionIds: [] } };
const certificate = { companionId: papi.id, residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16' };

function setUp(overrides: Partial<OnboardingFlowProps> = {}) {
  const props: OnboardingFlowProps = {
    analyticsEntry: 'onboarding',
    loadCompanions: vi.fn(async () => live),
    prepareCertificate: vi.fn(async () => certificate),
    prepareMoveInRegistration: vi.fn(async () => ({
      residentId: 'CV-261216-001',
      moveInDate: '2026-12-16',
    })),
    onChooseInvite: vi.fn(),
    onAdopt: vi.fn(async () => {}),
    onFirstRunPathChoice: vi.fn(),
    onPathChoiceSignInRequired: vi.fn(),
    onPathChoiceResumeConsumed: vi.fn(),
    onCertificateHoldChange: vi.fn(),
    skipSignIn: true,
    record: vi.fn(),
    ...overrides,
  };
  const view = render(<OnboardingFlow {...props} />);
  return { props, view };
}

const card = (name: string | RegExp) => screen.getByRole('region', { name });
const continueIn = (name: string | RegExp) =>
  within(card(name)).getByRole('button', { name: 'Continue' });
const recorded = (props: OnboardingFlowProps, name: string) =>
  vi.mocked(props.record!).mock.calls.filter(([event]) => event === name);
const settle = () => act(async () => {});

describe('onboarding flow', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('asks for an account when a path is chosen signed out, then resumes it once signed in', async () => {
    const { props, view } = setUp({ skipSignIn: false });
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    expect(props.onFirstRunPathChoice).toHaveBeenCalledWith('adopt');
    expect(props.onPathChoiceSignInRequired).toHaveBeenCalledWith('adopt');
    expect(screen.getByRole('heading', { name: "Who's joining you today?" })).toBeTruthy();

    view.rerender(<OnboardingFlow {...props} skipSignIn resumePathChoiceAction="adopt" />);
    await settle();
    expect(props.onPathChoiceResumeConsumed).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'Ready to adopt a friend?' })).toBeTruthy();
    expect(recorded(props, 'adoption_select')).toHaveLength(1);
  });

  it('disables the adopt card when every placed companion is owned', async () => {
    setUp({
      loadCompanions: async () => ({ ...live, viewer: { adoptedCompanionIds: [papi.id] } }),
      ownedCompanionIds: [bean.id],
    });
    await settle();
    const adopt = card('Looks like everyone has found a home');
    expect(within(adopt).getByRole('button', { name: 'Continue' })).toHaveProperty('disabled', true);
    expect(continueIn('Invite my pet')).toHaveProperty('disabled', false);
  });

  it('loads the scene in advance, hidden and inert, while the path choice shows', async () => {
    const { view } = setUp();
    await settle();
    const scene = view.container.querySelector<HTMLElement>('.adoption-scene');
    expect(scene?.hidden).toBe(true);
    expect(scene?.hasAttribute('inert')).toBe(true);
    expect(screen.queryByRole('button', { name: /Papi/ })).toBeNull();
  });

  it('walks the adopt path by keyboard: scene, panel, certificate', async () => {
    const { props } = setUp();
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    const hotspot = screen.getByRole('button', { name: 'Papi, Cavalier, 6 years old' });
    expect(hotspot.tabIndex).toBe(0);

    act(() => hotspot.focus());
    const preview = screen.getByRole('complementary', { name: 'Papi' });
    expect(preview.dataset.mode).toBe('preview');
    expect(within(preview).getByText('Age 6')).toBeTruthy();

    fireEvent.click(hotspot);
    expect(hotspot.getAttribute('aria-pressed')).toBe('true');
    const panel = screen.getByRole('complementary', { name: 'Papi' });
    expect(panel.dataset.mode).toBe('locked');

    fireEvent.click(within(panel).getByRole('button', { name: 'I want him' }));
    await settle();
    expect(recorded(props, 'adoption_pick')).toEqual([
      ['adoption_pick', { entry: 'onboarding', pet: 'papi' }],
    ]);
    const dialog = screen.getByRole('dialog', { name: 'Adoption Certificate' });
    expect(props.prepareCertificate).toHaveBeenCalledWith({
      companionId: papi.id,
      moveInDate: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
    });
    expect(within(dialog).getByText('ID: CV-26-AB12CD')).toBeTruthy();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(props.onCertificateHoldChange).toHaveBeenLastCalledWith(false);
  });

  it('deselects the chosen companion when its hotspot is activated again', async () => {
    setUp();
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    const hotspot = screen.getByRole('button', { name: /^Bean,/ });
    fireEvent.click(hotspot);
    fireEvent.click(hotspot);
    expect(hotspot.getAttribute('aria-pressed')).toBe('false');
  });

  it('keeps the panel away while the live catalog is awaited', async () => {
    setUp({ loadCompanions: () => new Promise(() => {}) });
    fireEvent.click(continueIn("See who's waiting"));
    act(() => screen.getByRole('button', { name: 'Papi, Cavalier, 6 years old' }).focus());
    expect(screen.queryByRole('complementary')).toBeNull();
  });

  it('falls back to the built-in catalog and records the failed load', async () => {
    const { props } = setUp({ loadCompanions: async () => Promise.reject(new TypeError('offline')) });
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    expect(screen.getAllByRole('button', { name: /years? old$/ })).toHaveLength(20);
    expect(recorded(props, 'onboarding_flow_failed')[0]?.[1]).toMatchObject({
      branch: 'adopt',
      stage: 'catalog_load',
      reason: 'network',
    });
  });

  it('names, stamps, frames and hands the adoption over', async () => {
    const { props } = setUp();
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    fireEvent.click(screen.getByRole('button', { name: /^Papi,/ }));
    fireEvent.click(screen.getByRole('button', { name: 'I want him' }));
    await settle();
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Adoption Certificate' });
    const official = within(dialog).getByRole('button', { name: 'Make it Official' });
    const name = within(dialog).getByRole('textbox', { name: 'Give him a name' });

    fireEvent.change(name, { target: { value: 'Papi 🐶' } });
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'Pet names must be 1–20 characters only',
    );
    expect(official).toHaveProperty('disabled', true);

    fireEvent.change(name, { target: { value: 'Sir Papi the Twenty-First' } });
    expect((name as HTMLInputElement).value).toBe('Sir Papi the Twenty-');
    fireEvent.change(name, { target: { value: '  Pip ' } });
    expect(official).toHaveProperty('disabled', false);

    vi.useFakeTimers();
    fireEvent.click(official);
    expect(props.onCertificateHoldChange).toHaveBeenLastCalledWith(true);
    expect(within(dialog).getByRole('button', { name: 'Close' })).toHaveProperty('disabled', true);
    expect(dialog.dataset.phase).toBe('stamping');
    await act(() => vi.advanceTimersByTimeAsync(650));
    expect(dialog.dataset.phase).toBe('framing');
    await act(() => vi.advanceTimersByTimeAsync(680));
    expect(dialog.dataset.phase).toBe('framed');
    expect(props.onAdopt).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(2_500));
    expect(props.onAdopt).toHaveBeenCalledWith({
      companionId: papi.id,
      name: 'Pip',
      residentId: 'CV-26-AB12CD',
      moveInDate: '2026-12-16',
    });
  });
});

describe('move-in registration', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function openForm(overrides: Partial<OnboardingFlowProps> = {}) {
    const setup = setUp(overrides);
    await settle();
    fireEvent.click(continueIn('Invite my pet'));
    await settle();
    return setup;
  }

  it('shows every missing entry after a submit attempt', async () => {
    const { props } = await openForm();
    fireEvent.click(screen.getByRole('button', { name: 'Make It Official' }));
    for (const text of [
      'Please enter its name',
      'Please enter its age',
      'Please select a gender',
      'Please choose cat or dog',
      'Please upload at least one photo of your pet',
    ]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(props.onChooseInvite).not.toHaveBeenCalled();
  });

  it('applies the age rule while typing', async () => {
    await openForm();
    const age = screen.getByRole('textbox', { name: 'Age' }) as HTMLInputElement;
    fireEvent.change(age, { target: { value: '7a' } });
    expect(age.value).toBe('7');
    expect(screen.getByText('Please enter a valid age')).toBeTruthy();
    fireEvent.change(age, { target: { value: '5' } });
    fireEvent.change(age, { target: { value: '51' } });
    expect(age.value).toBe('5');
    expect(screen.getByText('Please enter a valid age')).toBeTruthy();
  });

  it('hands the creation input over after the stamp', async () => {
    const { props } = await openForm();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: ' Mochi ' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Age' }), { target: { value: '3' } });
    fireEvent.click(screen.getByRole('button', { name: 'Girl' }));
    fireEvent.click(screen.getByRole('button', { name: 'Dog' }));
    const photo = new File(['x'], 'mochi.png', { type: 'image/png' });
    fireEvent.change(screen.getByLabelText('Add photo 1'), { target: { files: [photo] } });
    expect(screen.getByRole('button', { name: 'Remove reference photo 1' })).toBeTruthy();
    // The photo shows as itself, not as its file's name.
    expect(screen.getByRole('img', { name: 'Photo 1' })).toBeTruthy();
    expect(screen.queryByText('mochi.png')).toBeNull();

    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'Make It Official' }));
    await act(() => vi.advanceTimersByTimeAsync(549));
    expect(props.onChooseInvite).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(props.onChooseInvite).toHaveBeenCalledWith({
      age: '3',
      gender: 'girl',
      species: 'dog',
      name: 'Mochi',
      petId: null,
      photoFiles: [photo],
      registration: { residentId: 'CV-261216-001', moveInDate: '2026-12-16' },
    });
    expect(recorded(props, 'invite_official')).toHaveLength(1);
  });

  it('returns to editing with the text of a failed hand-over, and can submit again', async () => {
    const onChooseInvite = vi
      .fn()
      .mockRejectedValueOnce(new Error('Adding your own pet is not available yet.'))
      .mockResolvedValueOnce(undefined);
    await openForm({ onChooseInvite });
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Mochi' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Age' }), { target: { value: '3' } });
    fireEvent.click(screen.getByRole('button', { name: 'Boy' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cat' }));
    const photo = new File(['x'], 'mochi.png', { type: 'image/png' });
    fireEvent.change(screen.getByLabelText('Add photo 1'), { target: { files: [photo] } });

    vi.useFakeTimers();
    const submit = screen.getByRole('button', { name: 'Make It Official' }) as HTMLButtonElement;
    fireEvent.click(submit);
    await act(() => vi.advanceTimersByTimeAsync(550));
    expect(screen.getByText('Adding your own pet is not available yet.')).toBeTruthy();
    expect(submit.disabled).toBe(false);

    fireEvent.click(submit);
    await act(() => vi.advanceTimersByTimeAsync(550));
    expect(onChooseInvite).toHaveBeenCalledTimes(2);
    expect(screen.queryByText('Adding your own pet is not available yet.')).toBeNull();
  });

  it('offers to request the resident ID again when it failed', async () => {
    const prepare = vi
      .fn()
      .mockRejectedValueOnce(new TypeError('offline'))
      .mockResolvedValueOnce({ residentId: 'CV-261216-002', moveInDate: '2026-12-16' });
    const { props } = await openForm({ prepareMoveInRegistration: prepare });
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't load the resident ID. Check your connection and try again.",
    );
    expect(screen.getByText('ID: —')).toBeTruthy();
    expect(recorded(props, 'onboarding_flow_failed')[0]?.[1]).toMatchObject({
      branch: 'invite',
      stage: 'prepare_move_in_registration',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Resident ID unavailable — Try again' }));
    await settle();
    expect(prepare).toHaveBeenCalledTimes(2);
    expect(screen.getByText('ID: CV-261216-002')).toBeTruthy();
  });
});

describe('certificate preparation failures', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  async function openCertificate(overrides: Partial<OnboardingFlowProps>) {
    const setup = setUp(overrides);
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    fireEvent.click(screen.getByRole('button', { name: /^Papi,/ }));
    fireEvent.click(screen.getByRole('button', { name: 'I want him' }));
    await settle();
    await settle();
    return setup;
  }

  it('replaces a fixed-name certificate with a retry dialog', async () => {
    const fixedPapi = { ...papi, adoptionPolicy: { namingMode: 'fixed' as const } };
    const prepare = vi
      .fn()
      .mockRejectedValueOnce(new TypeError('offline'))
      .mockResolvedValueOnce(certificate);
    await openCertificate({
      loadCompanions: async () => ({ ...live, companions: [fixedPapi, bean] }),
      prepareCertificate: prepare,
    });
    const dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByText('Adoption failed. Please try again.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Try again' }));
    await settle();
    expect(prepare).toHaveBeenCalledTimes(2);
    const certificateView = screen.getByRole('dialog', { name: 'Adoption Certificate' });
    expect(within(certificateView).getAllByText('Papi')).toHaveLength(2);
    expect(within(certificateView).queryByRole('textbox')).toBeNull();
  });

  it('asks for a new sign-in when the session was refused', async () => {
    const { AuthError } = await import('../frame/api/errors');
    const refused = new AuthError('revoked', 'Session ended.');
    const onSessionRefused = vi.fn();
    const { props } = await openCertificate({
      prepareCertificate: async () => Promise.reject(refused),
      onSessionRefused,
    });
    expect(onSessionRefused).toHaveBeenCalledWith(refused);
    expect(props.onPathChoiceSignInRequired).toHaveBeenCalledWith('adopt');
    expect(recorded(props, 'onboarding_flow_failed')[0]?.[1]).toMatchObject({
      stage: 'prepare_certificate',
      reason: 'auth_revoked',
      recovery: 'sign_in_required',
    });
  });

  it('checks a companion against a fresh catalog before the certificate', async () => {
    let resolveFirst: (catalog: AdoptionCatalog) => void = () => {};
    const load = vi
      .fn()
      .mockImplementationOnce(() => new Promise((resolve) => (resolveFirst = resolve)))
      .mockResolvedValueOnce({ ...live, viewer: { adoptedCompanionIds: [papi.id] } });
    const { props } = setUp({ loadCompanions: load, hideDetailsWhileLoading: false });
    fireEvent.click(continueIn("See who's waiting"));
    fireEvent.click(screen.getByRole('button', { name: /^Papi,/ }));
    fireEvent.click(screen.getByRole('button', { name: 'I want him' }));
    await settle();
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Adopted' })).toHaveProperty('disabled', true);
    expect(recorded(props, 'adoption_pick')).toEqual([]);
    resolveFirst(live);
  });
});

describe('scene preview', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('hides the preview 120 ms after the pointer leaves, unless it enters the panel', async () => {
    setUp();
    await settle();
    fireEvent.click(continueIn("See who's waiting"));
    vi.useFakeTimers();
    const hotspot = screen.getByRole('button', { name: /^Bean,/ });
    fireEvent.mouseEnter(hotspot);
    fireEvent.mouseLeave(hotspot);
    act(() => vi.advanceTimersByTime(119));
    const preview = screen.getByRole('complementary', { name: 'Bean' });
    fireEvent.mouseEnter(preview);
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByRole('complementary', { name: 'Bean' })).toBeTruthy();
    fireEvent.mouseLeave(preview);
    act(() => vi.advanceTimersByTime(120));
    expect(screen.queryByRole('complementary')).toBeNull();
  });
});

describe('registration name', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('keeps the first 20 characters and shows the hyphenated rule', async () => {
    setUp();
    await settle();
    fireEvent.click(continueIn('Invite my pet'));
    await settle();
    const name = screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement;
    fireEvent.change(name, { target: { value: 'abcdefghijklmnopqrstu' } });
    expect(name.value).toBe('abcdefghijklmnopqrst');
    expect(screen.getByText('Pet names must be 1-20 characters only')).toBeTruthy();
    fireEvent.change(name, { target: { value: 'Mochi' } });
    expect(screen.queryByText('Pet names must be 1-20 characters only')).toBeNull();
  });
});
