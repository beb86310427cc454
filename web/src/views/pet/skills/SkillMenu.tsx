// The pet's skill menu: the six skills, one button each, over the room the native layout keeps
// above the pet while the menu is open. Escape or Close closes it.
import './skillMenu.css';

import { useEffect, useRef } from 'react';

import { useLocale } from '../../../frame/i18n';
import { NATIVE_SKILL_IDS, type NativeSkillId } from '../../../skills/skillIds';
import { SKILL_NAME_KEYS } from '../../../skills/skillNames';

export interface SkillMenuProps {
  onChoose(skill: NativeSkillId): void;
  onClose(): void;
}

export default function SkillMenu({ onChoose, onClose }: SkillMenuProps) {
  const { LL } = useLocale();
  const texts = LL.skills;
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => first.current?.focus(), []);

  return (
    <div
      className="skill-menu"
      role="menu"
      aria-label={texts.menu()}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          onClose();
        }
      }}
    >
      <div className="skill-menu__skills">
        {NATIVE_SKILL_IDS.map((id, index) => (
          <button
            key={id}
            ref={index === 0 ? first : undefined}
            type="button"
            role="menuitem"
            className="skill-menu__skill"
            data-skill={id}
            onClick={() => onChoose(id)}
          >
            {texts[SKILL_NAME_KEYS[id]]()}
          </button>
        ))}
      </div>
      <button
        type="button"
        className="skill-menu__close"
        aria-label={texts.closeMenu()}
        onClick={onClose}
      >
        <span aria-hidden="true">×</span>
      </button>
    </div>
  );
}
