// The invitation of one survey kind, in the interface language.
import { useLocale } from '../frame/i18n';
import type { SurveyKind } from './surveyKinds';
import SurveyInviteDialog from './SurveyInviteDialog';

export interface SurveyInvitationDialogProps {
  kind: SurveyKind;
  onShare(): void;
  onLater(): void;
}

export default function SurveyInvitationDialog(props: SurveyInvitationDialogProps) {
  const texts = useLocale().LL.app.survey;
  // The assistant survey shares the general survey's buttons.
  const { title, body } = {
    general: texts.general,
    ai_superpower: texts.aiSuperpower,
    wellness: texts.wellness,
    treats_skills: texts.treatsSkills,
  }[props.kind];
  const buttons = {
    general: texts.general,
    ai_superpower: texts.general,
    wellness: texts.wellness,
    treats_skills: texts.treatsSkills,
  }[props.kind];
  return (
    <SurveyInviteDialog
      title={title()}
      body={body()}
      primaryLabel={buttons.share()}
      secondaryLabel={buttons.later()}
      onPrimary={props.onShare}
      onSecondary={props.onLater}
    />
  );
}
