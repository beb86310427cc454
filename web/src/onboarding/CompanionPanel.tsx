// One companion's card: who they are and the button to adopt them.
import { useLocale } from '../frame/i18n';
import { type Companion, isBoy } from './catalog';
import CompanionPreviewVideo from './CompanionPreviewVideo';

export interface CompanionPanelProps {
  companion: Companion;
  owned: boolean;
  busy?: boolean;
  mode: 'preview' | 'locked';
  onWant(companion: Companion): void;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
}

export default function CompanionPanel({
  companion,
  owned,
  busy = false,
  mode,
  onWant,
  onPointerEnter,
  onPointerLeave,
}: CompanionPanelProps) {
  const { LL } = useLocale();
  const texts = LL.onboarding.panel;
  const boy = isBoy(companion);
  const label = owned ? texts.adopted() : boy ? texts.wantHim() : texts.wantHer();
  return (
    <aside
      className="companion-panel"
      data-mode={mode}
      aria-label={companion.name}
      onMouseEnter={onPointerEnter}
      onMouseLeave={onPointerLeave}
    >
      <CompanionPreviewVideo companion={companion} />
      <p className="companion-panel__nickname">{companion.nickname}</p>
      <h2 className="companion-panel__name">
        {companion.name}{' '}
        <span
          className="companion-panel__gender"
          role="img"
          aria-label={boy ? texts.boy() : texts.girl()}
        >
          {boy ? '♂' : '♀'}
        </span>
      </h2>
      <p>{texts.age({ age: companion.ageYears })}</p>
      <p>{companion.breed}</p>
      <p className="companion-panel__story">{companion.story}</p>
      <button
        type="button"
        className="onboarding-button"
        disabled={owned || busy}
        aria-busy={busy}
        onClick={() => onWant(companion)}
      >
        {label}
      </button>
    </aside>
  );
}
