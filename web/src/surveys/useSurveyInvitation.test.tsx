// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { frameKeys } from '../frame/storage';
import type { SurveyInputs } from './surveyController';
import SurveyInvitationDialog from './SurveyInvitationDialog';
import { fakeEligibility } from './testing/fakeEligibility';
import { memoryArea } from './testing/memoryArea';
import { type SurveyServices, useSurveyInvitation } from './useSurveyInvitation';

const INPUTS: SurveyInputs = {
  presentationCycle: 1,
  settingsLoaded: true,
  sessionReady: true,
  uid: null,
  interfaceBusy: false,
  updateReady: false,
  skillTutorialActive: false,
};

function Shell(props: { inputs: SurveyInputs; services: SurveyServices }) {
  const survey = useSurveyInvitation(props.inputs, props.services);
  return survey.invitation === null ? null : (
    <SurveyInvitationDialog
      kind={survey.invitation.kind}
      onShare={survey.share}
      onLater={survey.later}
    />
  );
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('decides on focus, draws the invitation and answers it, mounted twice as in development', async () => {
  const presence = { visible: true, focused: false };
  const track = vi.fn();
  const openLink = vi.fn(async () => {});
  const storage = memoryArea({ [frameKeys.companionAliveCount]: '5' });
  const services: SurveyServices = {
    track,
    openLink,
    storage,
    now: () => 1_000,
    readWindowVisible: async () => true,
    documentPresence: () => ({ ...presence }),
    client: fakeEligibility().client,
    formUrl: (kind) => `https://forms.test/${kind}`,
  };
  render(
    <StrictMode>
      <Shell inputs={INPUTS} services={services} />
    </StrictMode>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.queryByRole('dialog')).toBeNull();

  presence.focused = true;
  fireEvent.focus(window);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.getByRole('dialog', { name: 'How has it felt so far?' })).toBeTruthy();
  expect(track.mock.calls).toEqual([
    ['survey_show', undefined],
    ['survey_invite_shown', { survey_kind: 'general' }],
  ]);

  fireEvent.click(screen.getByRole('button', { name: 'Share Feedback' }));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(openLink).toHaveBeenCalledWith('https://forms.test/general');
  expect(storage.read(frameKeys.surveyInviteFilled)).toBe('true');
});

it('removes the invitation when the shell turns busy', async () => {
  const services: SurveyServices = {
    track: () => undefined,
    storage: memoryArea({ [frameKeys.companionAliveCount]: '5' }),
    readWindowVisible: async () => true,
    documentPresence: () => ({ visible: true, focused: true }),
    client: fakeEligibility().client,
  };
  const view = render(<Shell inputs={INPUTS} services={services} />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.getByRole('dialog')).toBeTruthy();
  view.rerender(<Shell inputs={{ ...INPUTS, interfaceBusy: true }} services={services} />);
  expect(screen.queryByRole('dialog')).toBeNull();
  view.rerender(<Shell inputs={INPUTS} services={services} />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.queryByRole('dialog')).toBeNull();
});
