// The onboarding steps after the welcome: path choice, registration, scene, panel, certificate.
import { useEffect, useReducer, useRef, useState } from 'react';

import type { AuthError } from '../frame/api/errors';
import AdoptionCertificate from './AdoptionCertificate';
import AdoptionScene from './AdoptionScene';
import { recordNothing, type RecordEvent } from './analytics';
import { type AdoptionCatalog, type Companion, nothingLeftToAdopt, ownedIdsOf } from './catalog';
import { createCatalogLoader } from './catalogLoader';
import CompanionPanel from './CompanionPanel';
import { onboardingFailureFields, type OnboardingEntry } from './failureFields';
import {
  flowReducer,
  initialFlowState,
  type OnboardingPath,
  type OnboardingStep,
  pathChoiceOutcome,
  resumeOutcome,
  selectedCompanion,
} from './flowMachine';
import MoveInRegistrationForm, { type CreationInput } from './MoveInRegistrationForm';
import PathChoice from './PathChoice';
import type { AdoptionRecord, Certificate, Registration } from './requests';
import './onboarding.css';

export interface OnboardingFlowProps {
  initialStep?: OnboardingStep;
  analyticsEntry: OnboardingEntry;
  loadCompanions(): Promise<AdoptionCatalog>;
  initialCatalog?: AdoptionCatalog | null;
  hideDetailsWhileLoading?: boolean;
  ownedCompanionIds?: readonly string[];
  prepareCertificate(input: { companionId: string; moveInDate: string }): Promise<Certificate>;
  prepareMoveInRegistration(input: { moveInDate: string }): Promise<Registration>;
  // Settles once the pet is handed over; a failure shows on the form.
  onChooseInvite(input: CreationInput): void | Promise<void>;
  // The certificate's record, for the shell to adopt and move in.
  onAdopt(record: AdoptionRecord): Promise<void>;
  onFirstRunPathChoice?: (path: OnboardingPath) => void;
  onPathChoiceSignInRequired(path: OnboardingPath): void;
  // A refused session during a preparation: the shell signs out before asking again.
  onSessionRefused?: (error: AuthError) => void;
  resumePathChoiceAction?: OnboardingPath | null;
  onPathChoiceResumeConsumed?: () => void;
  skipSignIn: boolean;
  onCertificateHoldChange?: (hold: boolean) => void;
  onClose?: () => void;
  initialPathChoiceSlideUp?: boolean;
  record?: RecordEvent;
}

export default function OnboardingFlow(props: OnboardingFlowProps) {
  const {
    analyticsEntry: entry,
    loadCompanions,
    hideDetailsWhileLoading = true,
    ownedCompanionIds = [],
    skipSignIn: signedIn,
    record = recordNothing,
  } = props;
  const [state, dispatch] = useReducer(
    flowReducer,
    { initialCatalog: props.initialCatalog, ownedCompanionIds, initialStep: props.initialStep },
    initialFlowState,
  );
  const [liveArrived, setLiveArrived] = useState(false);
  const [wantBusy, setWantBusy] = useState(false);
  const mounted = useRef(true);
  const latest = useRef({ props, state });
  latest.current = { props, state };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    dispatch({ type: 'owned', ids: ownedCompanionIds });
  }, [ownedCompanionIds.join('\u0000')]);

  useEffect(() => {
    const loader = createCatalogLoader({
      load: () => latest.current.props.loadCompanions(),
      onCatalog: (catalog) => {
        setLiveArrived(true);
        dispatch({ type: 'catalog', catalog });
      },
      onFallback: () => dispatch({ type: 'fallback' }),
      onFailure: (error) => {
        const { record: recordNow = recordNothing, analyticsEntry } = latest.current.props;
        recordNow('onboarding_flow_failed', {
          ...onboardingFailureFields(error, {
            branch: 'adopt',
            entry: analyticsEntry,
            stage: 'catalog_load',
          }),
        });
      },
      onRecovered: (failedAttempts) => {
        const { record: recordNow = recordNothing, analyticsEntry } = latest.current.props;
        recordNow('adoption_catalog_recovered', {
          entry: analyticsEntry,
          failed_attempts: failedAttempts,
        });
      },
    });
    loader.start();
    const online = () => loader.online();
    window.addEventListener('online', online);
    return () => {
      window.removeEventListener('online', online);
      loader.stop();
    };
    // One loader for the flow's life; the shell creates the flow again for another account.
  }, []);

  // A path held across a sign-in continues once the session exists.
  useEffect(() => {
    const path = props.resumePathChoiceAction ?? null;
    if (path === null || !signedIn) {
      return;
    }
    const outcome = resumeOutcome(state, path);
    if (outcome === null) {
      return;
    }
    props.onPathChoiceResumeConsumed?.();
    if (outcome.action !== null) {
      dispatch(outcome.action);
    }
  }, [props.resumePathChoiceAction, signedIn, state.step]);

  const owned = ownedIdsOf(state.catalog, state.source, state.ownedCompanionIds);
  const nothingLeft = nothingLeftToAdopt(state.catalog, state.source, state.ownedCompanionIds);
  const selected = selectedCompanion(state);

  const choosePath = (path: OnboardingPath) => {
    record(path === 'adopt' ? 'adoption_select' : 'invite_select', { entry });
    props.onFirstRunPathChoice?.(path);
    const outcome = pathChoiceOutcome(path, signedIn);
    if (outcome.signInRequired) {
      props.onPathChoiceSignInRequired(path);
    } else if (outcome.action !== null) {
      dispatch(outcome.action);
    }
  };

  const want = async (companion: Companion) => {
    if (owned.has(companion.id)) {
      return;
    }
    dispatch({ type: 'select', id: companion.id });
    let entryToUse = companion;
    if (!liveArrived) {
      setWantBusy(true);
      let fresh: AdoptionCatalog;
      try {
        fresh = await loadCompanions();
      } catch (error) {
        console.warn('[adoption] catalog-want-check-failed', error);
        if (mounted.current) {
          setWantBusy(false);
        }
        return;
      }
      if (!mounted.current) {
        return;
      }
      setWantBusy(false);
      setLiveArrived(true);
      dispatch({ type: 'catalog', catalog: fresh });
      const found = fresh.companions.find((c) => c.id === companion.id);
      if (found === undefined || fresh.viewer.adoptedCompanionIds.includes(companion.id)) {
        return;
      }
      entryToUse = found;
    }
    record('adoption_pick', { entry, pet: entryToUse.name.toLowerCase() });
    if (!signedIn) {
      props.onPathChoiceSignInRequired('adopt');
      return;
    }
    dispatch({ type: 'want', id: entryToUse.id });
  };

  const sessionRefused = (path: OnboardingPath) => (error: AuthError) => {
    props.onSessionRefused?.(error);
    props.onPathChoiceSignInRequired(path);
  };

  const adoptSteps: OnboardingStep[] = ['adopt_list', 'companion_detail', 'naming_certificate'];
  const inScene = adoptSteps.includes(state.step);
  const sceneMounted = inScene || (state.step === 'path_choice' && !nothingLeft);

  return (
    <div className="onboarding-flow" data-step={state.step}>
      {state.step === 'path_choice' && (
        <PathChoice
          nothingLeftToAdopt={nothingLeft}
          onChoose={choosePath}
          onBack={props.onClose}
          slideUp={props.initialPathChoiceSlideUp}
        />
      )}
      {state.step === 'invite_registration' && (
        <MoveInRegistrationForm
          entry={entry}
          prepareMoveInRegistration={props.prepareMoveInRegistration}
          onSubmit={props.onChooseInvite}
          onBack={() => dispatch({ type: 'back' })}
          onSignInRequired={sessionRefused('invite')}
          record={record}
        />
      )}
      {sceneMounted && (
        <AdoptionScene
          hidden={!inScene}
          still={state.step === 'naming_certificate'}
          companions={state.catalog.companions}
          selectedId={state.selectedId}
          panelsAvailable={liveArrived || !hideDetailsWhileLoading}
          onSelect={(id) => dispatch({ type: 'select', id })}
          onDeselect={() => dispatch({ type: 'deselect' })}
          onBack={() => dispatch({ type: 'back' })}
          renderPanel={(companion, mode, hover) => (
            <CompanionPanel
              companion={companion}
              owned={owned.has(companion.id)}
              busy={wantBusy && companion.id === state.selectedId}
              mode={mode}
              onWant={(c) => void want(c)}
              onPointerEnter={hover.enter}
              onPointerLeave={hover.leave}
            />
          )}
        />
      )}
      {state.step === 'naming_certificate' && selected !== null && (
        <AdoptionCertificate
          key={selected.id}
          companion={selected}
          entry={entry}
          prepareCertificate={props.prepareCertificate}
          onAdopt={props.onAdopt}
          onClose={() => dispatch({ type: 'close_certificate' })}
          onHoldChange={(hold) => props.onCertificateHoldChange?.(hold)}
          onSignInRequired={sessionRefused('adopt')}
          record={record}
        />
      )}
    </div>
  );
}
