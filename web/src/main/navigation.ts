// Where the main window is: the home's identity pages or one of the sheets over them.
import { analyticsFrequency } from '../wellness/scheduler/analytics';
import type { SettingsView } from './settingsView';

export type ShellPage = 'identity' | 'general' | 'integrations' | 'wellness';
export type IdentityView = 'list' | 'detail';

export interface Navigation {
  page: ShellPage;
  identityView: IdentityView;
}

export const INITIAL_NAVIGATION: Navigation = { page: 'identity', identityView: 'list' };

export const DISCARD_BASIC_INFO_QUESTION = 'Discard unsaved basic info changes?';

export interface GeneralSettingsSteps {
  // The pet detail's basic fields were edited and not saved.
  basicInfoDirty: boolean;
  confirm(question: string): boolean;
  // Puts the edited copy of the basic fields back to the current pet.
  resetBasicInfo(): void;
  // Forgets the selected pet and puts the creation step back to the current pet.
  clearSelection(): void;
  track(name: string, properties?: Record<string, unknown>): void;
}

// The header's "General settings": unsaved basic info asks first; a refusal leaves everything
// as it was (null).
export function openGeneralSettings(
  current: Navigation,
  steps: GeneralSettingsSteps,
): Navigation | null {
  let identityView = current.identityView;
  if (identityView === 'detail' && steps.basicInfoDirty) {
    if (!steps.confirm(DISCARD_BASIC_INFO_QUESTION)) {
      return null;
    }
    identityView = 'list';
    steps.resetBasicInfo();
  }
  steps.track('setting_view');
  if (current.identityView === 'list') {
    steps.clearSelection();
  }
  return { page: 'general', identityView };
}

export function openWellness(
  current: Navigation,
  view: Pick<SettingsView, 'wellnessEnabled' | 'wellnessFrequency'>,
  track: GeneralSettingsSteps['track'],
): Navigation {
  track('wellness_setting_view', {
    frequency: analyticsFrequency(view.wellnessFrequency),
    wellness_status: view.wellnessEnabled ? 'On' : 'Off',
  });
  return { ...current, page: 'wellness' };
}

export function closeSheet(current: Navigation): Navigation {
  return { ...current, page: 'identity' };
}
