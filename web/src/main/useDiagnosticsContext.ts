// Keeps the page's renderer diagnostics told which account, how many pets and which pet the main
// window shows, so that a diagnostic of this page is attributed to the right account.
import { useEffect } from 'react';

import { rendererLifecycleObserver } from '../frame/bootstrap';
import { activePetProfile, type SettingsView } from './settingsView';

export function diagnosticsContextOf(uid: string | null, view: SettingsView) {
  return {
    account_uid: uid,
    pet_count: view.pets.length,
    pet_enabled: view.petEnabled,
    pet_id: activePetProfile(view)?.id ?? null,
  };
}

export function useDiagnosticsContext(uid: string | null, view: SettingsView): void {
  const context = diagnosticsContextOf(uid, view);
  useEffect(() => {
    const observer = rendererLifecycleObserver();
    if (observer !== null) {
      observer.parent = context;
    }
  }, [context.account_uid, context.pet_count, context.pet_enabled, context.pet_id]);
}
