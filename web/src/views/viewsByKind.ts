import type { ComponentType } from 'react';

import { lazyView, type WindowKind } from '../frame/bootstrap';
import ReminderView from './reminder/ReminderView';

// The reminder card ships inside the entry script; every other view is a chunk of its own,
// loaded only by the window that shows it.
export function viewFor(kind: WindowKind): ComponentType {
  switch (kind) {
    case 'reminder':
      return ReminderView;
    case 'main':
      return lazyView(() => import('./main/MainView'));
    case 'pet':
      return lazyView(() => import('./pet/PetView'));
    case 'screensaver':
      return lazyView(() => import('./screensaver/ScreensaverView'));
    case 'ask':
      return lazyView(() => import('./ask/AskView'));
    case 'report':
      return lazyView(() => import('./report/ReportView'));
    case 'assistant-tutorial':
      return lazyView(() => import('./assistant-tutorial/AssistantTutorialView'));
  }
}
