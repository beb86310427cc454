// The main window's tutorial page: the active pet's six skills, each with a button that hands
// its tutorial to the pet, the button's centre being where the pet appears.
import './skillTutorialPage.css';

import { useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { NATIVE_SKILL_IDS, type NativeSkillId } from '../../skills/skillIds';
import { SKILL_NAME_KEYS } from '../../skills/skillNames';

export interface SkillTutorialPageProps {
  readonly petName: string;
  // Resolves to whether the pet took the tutorial.
  onHandOver(skillId: NativeSkillId, button: HTMLElement): Promise<boolean>;
  onBack(): void;
}

export default function SkillTutorialPage({ petName, onHandOver, onBack }: SkillTutorialPageProps) {
  const { LL } = useLocale();
  const texts = LL.skills;
  const [busy, setBusy] = useState<NativeSkillId | null>(null);
  const [failed, setFailed] = useState(false);

  const handOver = (skillId: NativeSkillId, button: HTMLElement) => {
    if (busy !== null) {
      return;
    }
    setBusy(skillId);
    setFailed(false);
    void onHandOver(skillId, button).then((ok) => {
      setBusy(null);
      setFailed(!ok);
    });
  };

  return (
    <div className="skill-tutorial-page">
      <header className="skill-tutorial-page__header">
        <button type="button" className="shell-button shell-button--quiet" onClick={onBack}>
          {texts.back()}
        </button>
        <h2 className="skill-tutorial-page__title">{texts.title()}</h2>
      </header>
      <p className="skill-tutorial-page__intro">{texts.intro({ name: petName })}</p>
      <ul className="skill-tutorial-page__list">
        {NATIVE_SKILL_IDS.map((skillId) => (
          <li key={skillId}>
            <button
              type="button"
              className="shell-button skill-tutorial-page__skill"
              data-skill={skillId}
              disabled={busy !== null}
              aria-busy={busy === skillId ? 'true' : undefined}
              onClick={(event) => handOver(skillId, event.currentTarget)}
            >
              {texts[SKILL_NAME_KEYS[skillId]]()}
            </button>
          </li>
        ))}
      </ul>
      <p className="skill-tutorial-page__status" role="status">
        {busy !== null ? texts.handing() : failed ? texts.failed() : ''}
      </p>
    </div>
  );
}
