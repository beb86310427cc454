// The sheets drawn over the home: general and integrations settings, and wellness.
import type { ComponentType } from 'react';

import type { AuthSession, SignInAttempt } from '../frame/auth';
import type { ReminderPracticeView } from '../reminders/useReminderPractice';
import type { ShellPage } from './navigation';
import type { SettingsControls } from './settingsControls';
import type { SettingsView } from './settingsView';

export interface ShellSheetProps {
  page: ShellPage;
  view: SettingsView;
  controls: SettingsControls;
  launchAtStartupPending: boolean;
  wellnessSavePending: boolean;
  // The signed-in account (null when nobody is), and the session's error text.
  session: AuthSession | null;
  authError: string | null;
  // The signed-in uid as the page knows it now, for answers that must still be that account's.
  currentUid(): string | null;
  // The current pet's name and sex, for the texts that speak of it.
  currentPet: { name: string; sex: string };
  // Switches between the settings tabs ("general", "integrations").
  onSelectPage(page: ShellPage): void;
  onClose(): void;
  onSignIn(attempt: SignInAttempt): Promise<unknown>;
  // Completes onboarding when still due, then signs out.
  onSignOut(): Promise<void>;
  // Opens the account deletion survey or confirmation over everything.
  onDeleteAccount(): void;
  openExternalLink(url: string): Promise<void>;
  track(name: string, properties?: Record<string, unknown>): void;
  // The practice reminder, while reminders work for the signed-in account.
  reminderPractice?: ReminderPracticeView | null;
}

export interface ShellSheets {
  settings?: ComponentType<ShellSheetProps>;
  wellness?: ComponentType<ShellSheetProps>;
}

// No sheets: the home then offers no way into them (tests of the shell give their own).
export const NO_SHEETS: ShellSheets = {};
