// The first step: invite one's own pet or adopt a companion.
import { useId } from 'react';

import { useLocale } from '../frame/i18n';
import type { OnboardingPath } from './flowMachine';

export interface PathChoiceProps {
  nothingLeftToAdopt: boolean;
  onChoose(path: OnboardingPath): void;
  onBack?: () => void;
  slideUp?: boolean;
}

export default function PathChoice({
  nothingLeftToAdopt,
  onChoose,
  onBack,
  slideUp,
}: PathChoiceProps) {
  const { LL } = useLocale();
  const texts = LL.onboarding.pathChoice;
  const titleId = useId();
  const inviteId = useId();
  const adoptId = useId();
  return (
    <section className="path-choice" aria-labelledby={titleId} data-slide-up={slideUp === true}>
      {onBack !== undefined && (
        <button type="button" className="onboarding-back" onClick={onBack}>
          {texts.back()}
        </button>
      )}
      <h1 id={titleId} className="onboarding-title">
        {texts.title()}
      </h1>
      <p className="onboarding-body">{texts.body()}</p>
      <div className="path-choice__cards">
        <section className="path-choice__card" aria-labelledby={inviteId}>
          <h2 id={inviteId}>{texts.invite()}</h2>
          <button
            type="button"
            className="onboarding-button"
            aria-describedby={inviteId}
            onClick={() => onChoose('invite')}
          >
            {texts.continue()}
          </button>
        </section>
        <section className="path-choice__card" aria-labelledby={adoptId}>
          {nothingLeftToAdopt ? (
            <>
              <h2 id={adoptId}>{texts.noneLeftTitle()}</h2>
              <p className="onboarding-body onboarding-lines">{texts.noneLeftBody()}</p>
            </>
          ) : (
            <h2 id={adoptId}>{texts.adopt()}</h2>
          )}
          <button
            type="button"
            className="onboarding-button"
            aria-describedby={adoptId}
            disabled={nothingLeftToAdopt}
            onClick={() => onChoose('adopt')}
          >
            {texts.continue()}
          </button>
        </section>
      </div>
    </section>
  );
}
