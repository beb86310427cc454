// The adoption certificate: name the companion, then make it official.
import { useEffect, useMemo, useRef, useState } from 'react';

import { AuthError } from '../frame/api/errors';
import { useLocale } from '../frame/i18n';
import { recordNothing, type RecordEvent } from './analytics';
import { type Companion, isBoy, namingModeOf } from './catalog';
import CompanionPicture from './CompanionPicture';
import { fallbackPictureUrl } from './companionPicture';
import { certificateDateText } from './certificateDate';
import { type CertificatePhase, runCertificatePhases } from './certificatePhases';
import { onboardingFailureFields, type OnboardingEntry } from './failureFields';
import { type AnalyzePortrait, usePortraitPlacement } from './portraitPlacement';
import {
  type AdoptionRecord,
  type Certificate,
  cardDate,
  localMoveInDate,
  placeholderResidentId,
} from './requests';
import { clipName, isValidPetName, showsNameError } from './rules';

export interface AdoptionCertificateProps {
  companion: Companion;
  entry: OnboardingEntry;
  prepareCertificate(input: { companionId: string; moveInDate: string }): Promise<Certificate>;
  // The shell adopts and moves the pet in; a rejection shows the failure text.
  onAdopt(record: AdoptionRecord): Promise<void>;
  onClose(): void;
  onHoldChange(hold: boolean): void;
  // The session was refused: the shell signs out and asks for a new sign-in.
  onSignInRequired(error: AuthError): void;
  record?: RecordEvent;
  // Resolves when the certificate's pictures are ready to draw.
  decodePictures?: (urls: readonly string[]) => Promise<void>;
  // The portrait placement's analysis; the native command unless a test gives one.
  analyzePortrait?: AnalyzePortrait;
  now?: () => Date;
}

async function decodeImages(urls: readonly string[]): Promise<void> {
  await Promise.all(
    urls.map(async (url) => {
      // A picture that cannot be decoded is drawn empty rather than holding the form.
      try {
        const image = new Image();
        image.src = url;
        await image.decode();
      } catch {
        // Drawn without it.
      }
    }),
  );
}

export default function AdoptionCertificate({
  companion,
  entry,
  prepareCertificate,
  onAdopt,
  onClose,
  onHoldChange,
  onSignInRequired,
  record = recordNothing,
  decodePictures = decodeImages,
  analyzePortrait,
  now = () => new Date(),
}: AdoptionCertificateProps) {
  const { LL, locale } = useLocale();
  const texts = LL.onboarding.certificate;
  const today = useMemo(now, []);
  const moveInDate = localMoveInDate(today);
  const fixed = namingModeOf(companion) === 'fixed';
  const boy = isBoy(companion);
  const [typedName, setTypedName] = useState('');
  const [retry, setRetry] = useState(0);
  const [certificate, setCertificate] = useState<Certificate | null>(null);
  const [prepareFailed, setPrepareFailed] = useState(false);
  const [decoded, setDecoded] = useState(false);
  const [phase, setPhase] = useState<CertificatePhase>('editing');
  const [submitting, setSubmitting] = useState(false);
  const [adoptFailed, setAdoptFailed] = useState(false);
  const requests = useRef(new Map<string, Promise<Certificate>>());
  const cancelRun = useRef<(() => void) | null>(null);

  const name = fixed ? companion.name : typedName;
  // The certificate's own pictures; the ID card's portrait loads on its own and falls back.
  const artwork = fallbackPictureUrl(companion.id);
  const placement = usePortraitPlacement(companion, analyzePortrait);

  useEffect(() => {
    record('adoption_certificate', { entry });
  }, []);

  useEffect(() => {
    let live = true;
    void decodePictures(artwork === null ? [] : [artwork]).then(() => live && setDecoded(true));
    return () => {
      live = false;
    };
  }, [artwork]);

  useEffect(() => {
    let live = true;
    // The same request serves while the companion, the date and the retry count stay.
    const key = `${companion.id}|${moveInDate}|${retry}`;
    let request = requests.current.get(key);
    if (request === undefined) {
      request = prepareCertificate({ companionId: companion.id, moveInDate });
      requests.current.set(key, request);
    }
    setPrepareFailed(false);
    request.then(
      (answer) => {
        if (live) {
          setCertificate(answer);
        }
      },
      (error: unknown) => {
        if (!live) {
          return;
        }
        record('onboarding_flow_failed', {
          ...onboardingFailureFields(error, {
            branch: 'adopt',
            entry,
            stage: 'prepare_certificate',
          }),
        });
        if (error instanceof AuthError) {
          onSignInRequired(error);
          return;
        }
        setPrepareFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [companion.id, moveInDate, retry]);

  useEffect(
    () => () => {
      cancelRun.current?.();
    },
    [],
  );

  const nameValid = isValidPetName(name);
  const canSubmit = nameValid && certificate !== null && decoded && !submitting;

  const makeOfficial = () => {
    if (!canSubmit || certificate === null) {
      return;
    }
    record('adoption_official', { entry });
    setSubmitting(true);
    setAdoptFailed(false);
    onHoldChange(true);
    cancelRun.current = runCertificatePhases({
      formRecord: () => ({
        companionId: companion.id,
        name: name.trim(),
        residentId: certificate.residentId,
        moveInDate: certificate.moveInDate,
      }),
      onPhase: setPhase,
      handOver: onAdopt,
      onFailure: (error) => {
        console.warn('[adoption] adoption failed', error);
        setSubmitting(false);
        setAdoptFailed(true);
        onHoldChange(false);
      },
    });
  };

  const close = () => {
    onHoldChange(false);
    onClose();
  };

  const residentId = certificate?.residentId ?? placeholderResidentId(today);
  const showDialog = prepareFailed && fixed;

  if (showDialog) {
    return (
      <div className="onboarding-dialog" role="alertdialog" aria-label={texts.failed()}>
        <p>{texts.failed()}</p>
        <button type="button" className="onboarding-back" onClick={close}>
          {texts.close()}
        </button>
        <button type="button" className="onboarding-button" onClick={() => setRetry((n) => n + 1)}>
          {texts.tryAgain()}
        </button>
      </div>
    );
  }

  return (
    <div
      className="adoption-certificate"
      role="dialog"
      aria-label={texts.title()}
      data-phase={phase}
    >
      <button type="button" className="onboarding-back" onClick={close} disabled={submitting}>
        {texts.close()}
      </button>
      <h1 className="onboarding-title">{texts.title()}</h1>
      {locale !== 'ja' && locale !== 'ko' && (
        <p className="adoption-certificate__caps">{texts.certifies()}</p>
      )}
      {fixed ? (
        <p className="adoption-certificate__name">{companion.name}</p>
      ) : (
        <input
          className="onboarding-input"
          aria-label={boy ? texts.placeholderHim() : texts.placeholderHer()}
          placeholder={boy ? texts.placeholderHim() : texts.placeholderHer()}
          value={typedName}
          disabled={submitting}
          aria-invalid={showsNameError(typedName)}
          onChange={(event) => setTypedName(clipName(event.target.value))}
        />
      )}
      {!fixed && showsNameError(typedName) && (
        <p className="onboarding-error" role="alert">
          {texts.nameRule()}
        </p>
      )}
      <p className="adoption-certificate__caps">{texts.adoptedOn()}</p>
      <p className="adoption-certificate__date">{certificateDateText(today, locale)}</p>
      {(locale === 'ja' || locale === 'ko') && <p>{texts.statement()}</p>}
      <p className="adoption-certificate__fine">{texts.finePrint()}</p>
      <div className="id-card">
        <div className="id-card__portrait">
          <CompanionPicture companion={companion} placement={placement} />
        </div>
        {/* Until a name is typed, the card asks for one as the field does. */}
        {name.trim() === '' ? (
          <p className="id-card__placeholder">
            {boy ? texts.placeholderHim() : texts.placeholderHer()}
          </p>
        ) : (
          <p>{name.trim()}</p>
        )}
        <p>{texts.age({ age: companion.ageYears })}</p>
        <p>{boy ? texts.boy() : texts.girl()}</p>
        <p>
          {texts.adoptionDate()} {cardDate(moveInDate)}
        </p>
        <p>{texts.id({ residentId })}</p>
      </div>
      {phase !== 'editing' && <div className="adoption-certificate__stamp" aria-hidden="true" />}
      {(adoptFailed || prepareFailed) && (
        <p className="onboarding-error" role="alert">
          {texts.failed()}
        </p>
      )}
      {prepareFailed && (
        <button type="button" className="onboarding-back" onClick={() => setRetry((n) => n + 1)}>
          {texts.tryAgain()}
        </button>
      )}
      <button
        type="button"
        className="onboarding-button"
        disabled={!canSubmit}
        onClick={makeOfficial}
      >
        {texts.makeOfficial()}
      </button>
    </div>
  );
}
