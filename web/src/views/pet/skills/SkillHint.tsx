// The tutorial hint over the pet: which skill to try, and a button that dismisses it.
import './skillHint.css';

import { useEffect, useRef } from 'react';

import { useLocale } from '../../../frame/i18n';
import { SKILL_NAME_KEYS } from '../../../skills/skillNames';
import type { NativeSkillId } from '../../../skills/skillIds';
import { afterFrames } from '../../../frame/media/afterFrames';

export interface SkillHintProps {
  readonly skillId: NativeSkillId;
  onDrawn(): void;
  onDismiss(): void;
  // Plays the hinted skill; absent while the pet cannot play it.
  onTry?: () => void;
}

export default function SkillHint({ skillId, onDrawn, onDismiss, onTry }: SkillHintProps) {
  const { LL } = useLocale();
  const texts = LL.skills;
  const dismissRef = useRef<HTMLButtonElement>(null);

  // Acknowledged only once the hint has reached the screen.
  useEffect(() => afterFrames(2, onDrawn), [onDrawn]);
  useEffect(() => dismissRef.current?.focus(), []);

  return (
    <div className="skill-hint" role="dialog" aria-labelledby="skill-hint-title">
      <p id="skill-hint-title" className="skill-hint__title">
        {texts.hintTitle({ skill: texts[SKILL_NAME_KEYS[skillId]]() })}
      </p>
      <p className="skill-hint__body">{texts.hintBody()}</p>
      <button
        type="button"
        className="skill-hint__try"
        disabled={onTry === undefined}
        onClick={onTry}
      >
        {texts.tryHint()}
      </button>
      <button
        ref={dismissRef}
        type="button"
        className="skill-hint__dismiss"
        onClick={onDismiss}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            onDismiss();
          }
        }}
      >
        {texts.dismiss()}
      </button>
    </div>
  );
}
