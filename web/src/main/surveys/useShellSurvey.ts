// The main window's survey invitations: decided only while nothing else keeps the interface
// busy, told of every skill the pet plays, and reachable by the start-up work through a ref.
import { useEffect } from 'react';

import { ListenerScope } from '../../frame/bridge';
import {
  type BusyConditions,
  isInterfaceBusy,
  type SurveyInvitationHandle,
  useSurveyInvitation,
} from '../../surveys';
import { readSkillUseReport, SKILL_USED_EVENT } from '../skills/skillUseEvents';

export interface ShellSurveyInputs {
  ref: { current: SurveyInvitationHandle | null };
  busy: BusyConditions;
  presentationCycle: number;
  settingsLoaded: boolean;
  sessionReady: boolean;
  uid: string | null;
  updateReady: boolean;
  skillTutorialActive: boolean;
  track(name: string, properties?: Record<string, unknown>): void;
}

export function useShellSurvey(inputs: ShellSurveyInputs) {
  const { ref } = inputs;
  const busy = isInterfaceBusy(inputs.busy);
  const survey = useSurveyInvitation(
    {
      presentationCycle: inputs.presentationCycle,
      settingsLoaded: inputs.settingsLoaded,
      sessionReady: inputs.sessionReady,
      uid: inputs.uid,
      interfaceBusy: busy,
      updateReady: inputs.updateReady,
      skillTutorialActive: inputs.skillTutorialActive,
    },
    { track: inputs.track },
  );
  ref.current = survey;
  useEffect(() => {
    const scope = new ListenerScope('main-skills');
    void scope.listen(SKILL_USED_EVENT, (record) => {
      const report = readSkillUseReport(record);
      if (report !== null) {
        ref.current?.reportSkillUse(report);
      }
    });
    return () => scope.end();
  }, [ref]);
  return { survey, busy };
}
