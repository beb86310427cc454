// The page's survey state (the cycle mark, the kinds seen in this page, the invitation) and the
// decision that fills it. It is told what the shell knows through `update`, and about focus and
// visibility changes through `windowChanged`; everything it reaches outside is injected.
import type { StorageArea } from '../frame/storage';
import type { EligibilityClient, TreatsSkillsEligibility } from './eligibility';
import type { SkillUseReporter } from './skillUseReporter';
import { chooseKind, gateOpen, isTrainingDue, readDueKinds } from './surveyDecision';
import type { SurveyInvitation, SurveyKind } from './surveyKinds';
import type { SessionTracker } from './surveySession';
import { markFilled, startCooldown, storeEligibility } from './surveyStorage';

export interface SurveyInputs {
  presentationCycle: number;
  settingsLoaded: boolean;
  sessionReady: boolean;
  uid: string | null;
  interfaceBusy: boolean;
  updateReady: boolean;
  skillTutorialActive: boolean;
}

export const INITIAL_SURVEY_INPUTS: Readonly<SurveyInputs> = Object.freeze({
  presentationCycle: 0,
  settingsLoaded: false,
  sessionReady: false,
  uid: null,
  interfaceBusy: false,
  updateReady: false,
  skillTutorialActive: false,
});

export interface DocumentPresence {
  visible: boolean;
  focused: boolean;
}

export interface SurveyControllerOptions {
  storage: StorageArea;
  now(): number;
  // Asked of the main window itself; the document's own state can say visible when it is not.
  readWindowVisible(): Promise<boolean>;
  documentPresence(): DocumentPresence;
  sessions: SessionTracker;
  client: EligibilityClient;
  reporter: Pick<SkillUseReporter, 'pending'>;
  track(name: string, properties?: Record<string, unknown>): void;
  openLink(url: string): Promise<void>;
  formUrl(kind: SurveyKind): string;
}

export interface SurveyController {
  update(inputs: SurveyInputs): void;
  windowChanged(): void;
  invitation(): SurveyInvitation | null;
  subscribe(listener: () => void): () => void;
  share(): void;
  later(): void;
  // A presentation that is handled elsewhere (a skill target, a later presentation).
  markHandledUpTo(presentationId: number): void;
  closeInvitation(): void;
  // While detached (the shell unmounted) nothing is decided or recorded; attaching again goes
  // on with the same page state. Returns the detach.
  attach(): () => void;
}

export const VISIBILITY_FAILURE = '[survey] failed to read main-window visibility';
export const ELIGIBILITY_FAILURE = '[survey] failed to evaluate Treats & Skills eligibility';
export const SUBMISSION_FAILURE = '[survey] failed to persist Treats & Skills submission';

export function createSurveyController(options: SurveyControllerOptions): SurveyController {
  const { storage, sessions } = options;
  let inputs: SurveyInputs = INITIAL_SURVEY_INPUTS;
  let mark = 0;
  const kindsThisPage = new Set<SurveyKind>();
  let invitation: SurveyInvitation | null = null;
  let recordedCycle = 0;
  let deciding = false;
  let decideAgain = false;
  let attached = true;
  const listeners = new Set<() => void>();

  const setInvitation = (next: SurveyInvitation | null) => {
    if (invitation !== next) {
      invitation = next;
      listeners.forEach((listener) => listener());
    }
  };

  const gateWith = (windowVisible: boolean) => {
    const presence = options.documentPresence();
    return gateOpen({
      documentVisible: presence.visible,
      hasFocus: presence.focused,
      windowVisible,
      interfaceBusy: inputs.interfaceBusy,
      updateReady: inputs.updateReady,
    });
  };

  const readVisibleOrFalse = () => options.readWindowVisible().catch(() => false);

  // The decision's first steps; the cycle to decide, or null to stop (or wait) for now.
  const cycleToDecide = (): number | null => {
    const cycle = inputs.presentationCycle;
    if (cycle < 1 || cycle <= mark) {
      return null;
    }
    if (invitation !== null) {
      mark = cycle;
      return null;
    }
    if (!inputs.settingsLoaded || !inputs.sessionReady) {
      return null;
    }
    if (inputs.interfaceBusy || inputs.updateReady) {
      // Whatever keeps the user busy now, this page's chance is gone.
      mark = cycle;
      return null;
    }
    return cycle;
  };

  const decide = async () => {
    let windowVisible: boolean;
    try {
      windowVisible = await options.readWindowVisible();
    } catch (error) {
      console.error(VISIBILITY_FAILURE, error);
      return;
    }
    const cycle = cycleToDecide();
    if (cycle === null || !gateWith(windowVisible)) {
      return;
    }
    const session = sessions.current();
    const uid = session?.uid ?? null;
    const now = options.now();
    const due = readDueKinds(storage, {
      uid,
      now,
      updateReady: inputs.updateReady,
      skillTutorialActive: inputs.skillTutorialActive,
    });

    let eligibility: TreatsSkillsEligibility | null = null;
    let trainingUnresolved = false;
    if (due.trainingCheckNeeded && session !== null) {
      await options.reporter.pending(session.uid);
      try {
        eligibility = await options.client.check(session);
      } catch (error) {
        console.warn(ELIGIBILITY_FAILURE, error);
        trainingUnresolved = true;
      }
      if (!session.isCurrent()) {
        return;
      }
      if (eligibility !== null) {
        storeEligibility(storage, session.uid, options.now(), eligibility);
        if (eligibility.submittedAt !== null) {
          markFilled(storage, 'treats_skills', session.uid);
        }
      }
    }

    const visibleAgain = await readVisibleOrFalse();
    if (cycleToDecide() !== cycle || sessions.current() !== session) {
      return;
    }
    if (!gateWith(visibleAgain) || trainingUnresolved) {
      mark = cycle;
      return;
    }
    const kind = chooseKind({
      updateReady: inputs.updateReady,
      skillTutorialActive: inputs.skillTutorialActive,
      kindsThisPage,
      due: {
        ai_superpower: due.aiSuperpower,
        treats_skills: isTrainingDue(storage, eligibility, { uid, now }),
        wellness: due.wellness,
        general: due.general,
      },
    });
    mark = cycle;
    if (kind !== null) {
      setInvitation({ kind, presentationCycle: cycle });
      checkDisplay();
    }
  };

  // One decision at a time; a trigger that arrives meanwhile runs the steps once more after it.
  const evaluate = () => {
    if (!attached) {
      return;
    }
    if (deciding) {
      decideAgain = true;
      return;
    }
    if (cycleToDecide() === null) {
      return;
    }
    deciding = true;
    decide()
      .catch((error: unknown) => {
        console.error('[survey] decision failed', error);
      })
      .finally(() => {
        deciding = false;
        if (decideAgain) {
          decideAgain = false;
          evaluate();
        }
      });
  };

  // Counts the invitation as shown the first time it is on screen with the gate open.
  const checkDisplay = () => {
    const shown = invitation;
    if (!attached || shown === null || recordedCycle === shown.presentationCycle) {
      return;
    }
    if (!gateWith(true)) {
      return;
    }
    void readVisibleOrFalse().then((visible) => {
      if (
        !attached ||
        invitation !== shown ||
        recordedCycle === shown.presentationCycle ||
        !gateWith(visible)
      ) {
        return;
      }
      recordedCycle = shown.presentationCycle;
      kindsThisPage.add(shown.kind);
      options.track('survey_show');
      options.track('survey_invite_shown', { survey_kind: shown.kind });
    });
  };

  // The invitation being answered: its kind joins this page's kinds.
  const takeAnswer = (): SurveyKind | null => {
    if (invitation === null) {
      return null;
    }
    kindsThisPage.add(invitation.kind);
    return invitation.kind;
  };

  const closeAnswered = () => {
    setInvitation(null);
    options.track('survey_feedback');
  };

  return {
    update(next) {
      const accountChanged = next.uid !== inputs.uid;
      inputs = next;
      sessions.follow(next.uid);
      if (invitation !== null && (next.interfaceBusy || next.updateReady || accountChanged)) {
        setInvitation(null);
      }
      evaluate();
      checkDisplay();
    },
    windowChanged() {
      evaluate();
      checkDisplay();
    },
    invitation: () => invitation,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    share() {
      const kind = takeAnswer();
      if (kind === null) {
        return;
      }
      const session = sessions.current();
      const uid = session?.uid ?? null;
      options.openLink(options.formUrl(kind)).catch((error: unknown) => {
        console.error('[survey] failed to open the survey form', error);
      });
      markFilled(storage, kind, uid);
      if (kind === 'treats_skills' && session !== null) {
        options.client.change(session, { action: 'submit' }).then(
          (eligibility) => {
            if (session.isCurrent()) {
              storeEligibility(storage, session.uid, options.now(), eligibility);
            }
          },
          (error: unknown) => {
            console.warn(SUBMISSION_FAILURE, error);
          },
        );
      }
      closeAnswered();
      options.track('survey_invite_share_clicked', { survey_kind: kind });
    },
    later() {
      const kind = takeAnswer();
      if (kind === null) {
        return;
      }
      startCooldown(storage, kind, sessions.current()?.uid ?? null, options.now());
      closeAnswered();
      options.track('survey_invite_maybe_later', { survey_kind: kind });
    },
    markHandledUpTo(presentationId) {
      mark = Math.max(mark, presentationId);
    },
    closeInvitation() {
      setInvitation(null);
    },
    attach() {
      attached = true;
      return () => {
        attached = false;
      };
    },
  };
}
