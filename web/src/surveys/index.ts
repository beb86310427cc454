// Survey invitations of the main window.
export {
  createEligibilityClient,
  type EligibilityClient,
  type TreatsSkillsEligibility,
  treatsSkillsEligibilitySchema,
} from './eligibility';
export {
  createSkillUseReporter,
  type SkillUseReport,
  type SkillUseReporter,
} from './skillUseReporter';
export {
  createSurveyController,
  INITIAL_SURVEY_INPUTS,
  type SurveyController,
  type SurveyInputs,
} from './surveyController';
export { type BusyConditions, isInterfaceBusy } from './surveyDecision';
export { DEFAULT_SURVEY_FORMS, SURVEY_FORM_SETTINGS, surveyFormUrl } from './surveyForms';
export { SURVEY_COOLDOWN_MS, type SurveyInvitation, type SurveyKind } from './surveyKinds';
export { default as SurveyInvitationDialog } from './SurveyInvitationDialog';
export { default as SurveyInviteDialog, type SurveyInviteDialogProps } from './SurveyInviteDialog';
export {
  type SurveyInvitationHandle,
  type SurveyServices,
  useSurveyInvitation,
} from './useSurveyInvitation';
