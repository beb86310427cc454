// The survey invitations as the main window's shell mounts them: it passes what it knows on
// every render and draws the invitation this hands back.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

import { invoke } from '../frame/bridge';
import { localArea, type StorageArea } from '../frame/storage';
import { openExternalLink } from '../frame/bridge/openExternalLink';
import { createEligibilityClient, type EligibilityClient } from './eligibility';
import { createSkillUseReporter, type SkillUseReport } from './skillUseReporter';
import {
  createSurveyController,
  type DocumentPresence,
  type SurveyController,
  type SurveyInputs,
} from './surveyController';
import { surveyFormUrl } from './surveyForms';
import type { SurveyInvitation, SurveyKind } from './surveyKinds';
import { createSessionTracker } from './surveySession';

export interface SurveyServices {
  track(name: string, properties?: Record<string, unknown>): void;
  readWindowVisible?: () => Promise<boolean>;
  documentPresence?: () => DocumentPresence;
  openLink?: (url: string) => Promise<void>;
  storage?: StorageArea;
  now?: () => number;
  client?: EligibilityClient;
  formUrl?: (kind: SurveyKind) => string;
}

export interface SurveyInvitationHandle {
  // The invitation to draw, or null.
  invitation: SurveyInvitation | null;
  share(): void;
  later(): void;
  // For the presentation updates: whether an invitation is open right now, and the two
  // effects a presentation has on the surveys.
  isOpen(): boolean;
  markHandledUpTo(presentationId: number): void;
  closeInvitation(): void;
  // A skill interaction the pet window reports as completed.
  reportSkillUse(use: SkillUseReport): void;
}

async function mainWindowVisible(): Promise<boolean> {
  return (await invoke<unknown>('plugin:window|is_visible')) === true;
}

function documentPresence(): DocumentPresence {
  return { visible: document.visibilityState === 'visible', focused: document.hasFocus() };
}

interface Parts {
  controller: SurveyController;
  reportSkillUse(use: SkillUseReport): void;
}

function createParts(services: SurveyServices, track: SurveyServices['track']): Parts {
  const storage = services.storage ?? localArea;
  const now = services.now ?? Date.now;
  const client = services.client ?? createEligibilityClient();
  const sessions = createSessionTracker();
  const reporter = createSkillUseReporter({
    currentSession: sessions.current,
    client,
    storage,
    now,
  });
  const controller = createSurveyController({
    storage,
    now,
    readWindowVisible: services.readWindowVisible ?? mainWindowVisible,
    documentPresence: services.documentPresence ?? documentPresence,
    sessions,
    client,
    reporter,
    track,
    openLink: services.openLink ?? openExternalLink,
    formUrl: services.formUrl ?? surveyFormUrl,
  });
  return { controller, reportSkillUse: (use) => reporter.report(use) };
}

export function useSurveyInvitation(
  inputs: SurveyInputs,
  services: SurveyServices,
): SurveyInvitationHandle {
  const track = useRef(services.track);
  track.current = services.track;
  // Fixed for the page's life: the decision state lives as long as the page.
  const [parts] = useState(() =>
    createParts(services, (name, properties) => track.current(name, properties)),
  );
  const { controller } = parts;

  useEffect(() => controller.attach(), [controller]);

  const {
    presentationCycle,
    settingsLoaded,
    sessionReady,
    uid,
    interfaceBusy,
    updateReady,
    skillTutorialActive,
  } = inputs;
  useEffect(() => {
    controller.update({
      presentationCycle,
      settingsLoaded,
      sessionReady,
      uid,
      interfaceBusy,
      updateReady,
      skillTutorialActive,
    });
  }, [
    controller,
    presentationCycle,
    settingsLoaded,
    sessionReady,
    uid,
    interfaceBusy,
    updateReady,
    skillTutorialActive,
  ]);

  useEffect(() => {
    const changed = () => controller.windowChanged();
    window.addEventListener('focus', changed);
    window.addEventListener('blur', changed);
    document.addEventListener('visibilitychange', changed);
    return () => {
      window.removeEventListener('focus', changed);
      window.removeEventListener('blur', changed);
      document.removeEventListener('visibilitychange', changed);
    };
  }, [controller]);

  const invitation = useSyncExternalStore(controller.subscribe, controller.invitation);

  return {
    invitation,
    share: controller.share,
    later: controller.later,
    isOpen: () => controller.invitation() !== null,
    markHandledUpTo: controller.markHandledUpTo,
    closeInvitation: controller.closeInvitation,
    reportSkillUse: parts.reportSkillUse,
  };
}
