// The sheets drawn over the home: general and integrations settings, and wellness.
import type { ComponentType } from 'react';

import type { ShellPage } from './navigation';
import type { SettingsControls } from './settingsControls';
import type { SettingsView } from './settingsView';

export interface ShellSheetProps {
  page: ShellPage;
  view: SettingsView;
  controls: SettingsControls;
  launchAtStartupPending: boolean;
  wellnessSavePending: boolean;
  // Switches between the settings tabs ("general", "integrations").
  onSelectPage(page: ShellPage): void;
  onClose(): void;
  // Completes onboarding when still due, then signs out.
  onSignOut(): Promise<void>;
  openExternalLink(url: string): Promise<void>;
}

export interface ShellSheets {
  settings?: ComponentType<ShellSheetProps>;
  wellness?: ComponentType<ShellSheetProps>;
}

// The sheets are not built yet: until they are, the home offers no way into them.
export const NO_SHEETS: ShellSheets = {};
