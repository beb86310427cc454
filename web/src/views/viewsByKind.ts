import type { ComponentType } from 'react';

import { loadView, type WindowKind } from '../frame/bootstrap';
import ReminderView from './reminder/ReminderView';

// The reminder card ships inside the entry script; every other view is a chunk of its own,
// loaded only by the window that shows it.
export function viewFor(kind: WindowKind): ComponentType | Promise<ComponentType> {
  switch (kind) {
    case 'reminder':
      return ReminderView;
    case 'main':
      return loadView(() => import('./main/MainView'));
    case 'pet':
      return loadView(() => import('./pet/PetView'));
    case 'screensaver':
      return loadView(() => import('./screensaver/ScreensaverView'));
    case 'ask':
      return loadView(() => import('./ask/AskView'));
    case 'report':
      return loadView(() => import('./report/ReportView'));
    case 'assistant-tutorial':
      return loadView(() => import('./assistant-tutorial/AssistantTutorialView'));
  }
}
