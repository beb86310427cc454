// The invite path: a move-in registration for the user's own pet.
import { useEffect, useId, useMemo, useRef, useState } from 'react';

import { AuthError } from '../frame/api/errors';
import { useLocale } from '../frame/i18n';
import { recordNothing, type RecordEvent } from './analytics';
import { onboardingFailureFields, type OnboardingEntry } from './failureFields';
import { ChoiceButtons } from './ChoiceButtons';
import { usePhotoPreviews } from './photoPreviews';
import { PHOTO_SLOT_COUNT, placePhotos, removePhoto } from './photoSlots';
import { cardDate, localMoveInDate, placeholderResidentId, type Registration } from './requests';
import {
  type AgeInput,
  editAge,
  isValidAge,
  isValidPetName,
  MAX_NAME_LENGTH,
  nameLength,
  showsAgeError,
  showsNameError,
} from './rules';

export const STAMP_MS = 550;

export type PetSpecies = 'cat' | 'dog';

export interface CreationInput {
  age: string;
  gender: 'boy' | 'girl';
  // The pet's kind decides which poses and videos are drawn for it.
  species: PetSpecies;
  name: string;
  petId: string | null;
  photoFiles: File[];
  registration: Registration;
}

export interface MoveInRegistrationFormProps {
  entry: OnboardingEntry;
  prepareMoveInRegistration(input: { moveInDate: string }): Promise<Registration>;
  // A failure puts the form back to editing with its text where the photo error goes.
  onSubmit(input: CreationInput): void | Promise<void>;
  onBack(): void;
  onSignInRequired(error: AuthError): void;
  // A registration handed in from before (no new request then).
  registration?: Registration;
  petId?: string | null;
  // The kind already known for a pet being registered again.
  species?: PetSpecies | null;
  // The caller's photo error ("Try uploading clearer photos of the same pet only").
  photoError?: string | null;
  submissionError?: string | null;
  record?: RecordEvent;
  now?: () => Date;
}

type Gender = 'boy' | 'girl';

export default function MoveInRegistrationForm({
  entry,
  prepareMoveInRegistration,
  onSubmit,
  onBack,
  onSignInRequired,
  registration: given,
  petId = null,
  species: givenSpecies = null,
  photoError = null,
  submissionError = null,
  record = recordNothing,
  now = () => new Date(),
}: MoveInRegistrationFormProps) {
  const { LL } = useLocale();
  const texts = LL.onboarding.registration;
  const today = useMemo(now, []);
  const moveInDate = localMoveInDate(today);
  const [registration, setRegistration] = useState<Registration | null>(given ?? null);
  const [registrationFailed, setRegistrationFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [name, setName] = useState('');
  const [nameTooLong, setNameTooLong] = useState(false);
  const [age, setAge] = useState<AgeInput>({ value: '', invalidTyped: false });
  const [gender, setGender] = useState<Gender | null>(null);
  const [species, setSpecies] = useState<PetSpecies | null>(givenSpecies);
  const [photos, setPhotos] = useState<File[]>([]);
  const previews = usePhotoPreviews(photos);
  const [attempted, setAttempted] = useState(false);
  const [stamping, setStamping] = useState(false);
  const [handOverError, setHandOverError] = useState<string | null>(null);
  const mounted = useRef(true);
  const stampTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // One request per attempt, even when the effect runs again for the same attempt.
  const requests = useRef(new Map<number, Promise<Registration>>());
  const ids = { name: useId(), age: useId(), photos: useId() };

  useEffect(() => {
    if (given !== undefined) {
      return;
    }
    let live = true;
    setRegistrationFailed(false);
    let request = requests.current.get(attempt);
    if (request === undefined) {
      request = prepareMoveInRegistration({ moveInDate });
      requests.current.set(attempt, request);
    }
    request.then(
      (answer) => live && setRegistration(answer),
      (error: unknown) => {
        if (!live) {
          return;
        }
        record('onboarding_flow_failed', {
          ...onboardingFailureFields(error, {
            branch: 'invite',
            entry,
            stage: 'prepare_move_in_registration',
          }),
        });
        if (error instanceof AuthError) {
          onSignInRequired(error);
          return;
        }
        setRegistrationFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [attempt]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (stampTimer.current !== null) {
        clearTimeout(stampTimer.current);
      }
    };
  }, []);

  const nameValid = isValidPetName(name);
  const ageValid = isValidAge(age.value) && !age.invalidTyped;
  const complete =
    nameValid && ageValid && gender !== null && species !== null && photos.length > 0;
  const photoMessage =
    photoError ??
    submissionError ??
    handOverError ??
    (attempted && photos.length === 0 ? texts.photoMissing() : null);

  const submit = () => {
    if (registrationFailed) {
      setAttempt((n) => n + 1);
      return;
    }
    setAttempted(true);
    if (!complete || registration === null || gender === null || species === null || stamping) {
      return;
    }
    if (petId === null) {
      record('invite_official', { timestamp: Date.now() });
    }
    setStamping(true);
    setHandOverError(null);
    const input: CreationInput = {
      age: age.value.trim(),
      gender,
      species,
      name: name.trim(),
      petId,
      photoFiles: photos,
      registration,
    };
    stampTimer.current = setTimeout(() => {
      stampTimer.current = null;
      Promise.resolve()
        .then(() => onSubmit(input))
        .catch((error: unknown) => {
          if (mounted.current) {
            setStamping(false);
            setHandOverError(error instanceof Error ? error.message : String(error));
          }
        });
    }, STAMP_MS);
  };

  const residentId = registrationFailed
    ? '—'
    : (registration?.residentId ?? placeholderResidentId(today));

  return (
    <section className="move-in-form" aria-label={texts.title()}>
      <button type="button" className="onboarding-back" onClick={onBack}>
        {texts.back()}
      </button>
      <h1 className="onboarding-title">{texts.title()}</h1>
      <p className="onboarding-body">{texts.body()}</p>
      {registrationFailed && (
        <p className="onboarding-visually-hidden" role="alert">
          {texts.residentAlert()}
        </p>
      )}
      <form
        className="move-in-form__fields"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label htmlFor={ids.name}>{texts.nameLabel()}</label>
        <input
          id={ids.name}
          className="onboarding-input"
          placeholder={texts.namePlaceholder()}
          value={name}
          aria-invalid={nameTooLong || showsNameError(name)}
          onChange={(event) => {
            const typed = event.target.value;
            const tooLong = nameLength(typed) > MAX_NAME_LENGTH;
            setNameTooLong(tooLong);
            setName(tooLong ? Array.from(typed).slice(0, MAX_NAME_LENGTH).join('') : typed);
          }}
        />
        {(nameTooLong || showsNameError(name)) && (
          <p className="onboarding-error">{texts.nameRule()}</p>
        )}
        {attempted && name.trim() === '' && (
          <p className="onboarding-error">{texts.nameMissing()}</p>
        )}

        <label htmlFor={ids.age}>{texts.ageLabel()}</label>
        <input
          id={ids.age}
          className="onboarding-input"
          inputMode="numeric"
          placeholder={texts.agePlaceholder()}
          value={age.value}
          aria-invalid={showsAgeError(age)}
          onChange={(event) => setAge(editAge(age.value, event.target.value))}
        />
        {showsAgeError(age) && <p className="onboarding-error">{texts.ageInvalid()}</p>}
        {attempted && age.value === '' && !age.invalidTyped && (
          <p className="onboarding-error">{texts.ageMissing()}</p>
        )}

        <ChoiceButtons
          className="move-in-form__gender"
          legend={texts.genderLabel()}
          options={[
            { value: 'girl', label: texts.girl() },
            { value: 'boy', label: texts.boy() },
          ]}
          chosen={gender}
          onChoose={setGender}
          missing={attempted && gender === null ? texts.genderMissing() : null}
        />
        <ChoiceButtons
          className="move-in-form__species"
          legend={texts.speciesLabel()}
          options={[
            { value: 'cat', label: texts.cat() },
            { value: 'dog', label: texts.dog() },
          ]}
          chosen={species}
          onChoose={setSpecies}
          missing={attempted && species === null ? texts.speciesMissing() : null}
        />

        <fieldset className="move-in-form__photos" aria-describedby={ids.photos}>
          <legend>{texts.photosTitle()}</legend>
          <p id={ids.photos} className="onboarding-body">
            {texts.photosBody()}
          </p>
          <div className="move-in-form__slots">
            {Array.from({ length: PHOTO_SLOT_COUNT }, (_, slot) => {
              const photo = photos[slot];
              return (
                <div key={slot} className="move-in-form__slot" data-filled={photo !== undefined}>
                  {slot === 0 && <span className="move-in-form__avatar">{texts.avatar()}</span>}
                  {photo !== undefined ? (
                    <>
                      <img
                        className="move-in-form__thumbnail"
                        src={previews[slot]}
                        alt={texts.photo({ index: slot + 1 })}
                        draggable={false}
                      />
                      <button
                        type="button"
                        className="onboarding-choice"
                        aria-label={texts.removePhoto({ index: slot + 1 })}
                        onClick={() => setPhotos((current) => removePhoto(current, slot))}
                      >
                        ×
                      </button>
                    </>
                  ) : (
                    <label className="onboarding-choice">
                      <span aria-hidden="true">+</span>
                      <input
                        aria-label={texts.addPhoto({ index: slot + 1 })}
                        type="file"
                        accept="image/*"
                        multiple
                        className="onboarding-visually-hidden"
                        onChange={(event) => {
                          const picked = Array.from(event.target.files ?? []);
                          event.target.value = '';
                          if (picked.length > 0) {
                            setPhotos((current) => placePhotos(current, slot, picked));
                          }
                        }}
                      />
                    </label>
                  )}
                </div>
              );
            })}
          </div>
        </fieldset>
        {photoMessage !== null && <p className="onboarding-error">{photoMessage}</p>}

        <div className="id-card" data-testid="registration-id-card">
          {previews[0] !== undefined && (
            <div className="id-card__portrait">
              <img src={previews[0]} alt="" draggable={false} />
            </div>
          )}
          {/* Until a name is typed, the card names what is missing. */}
          {name.trim() === '' ? (
            <p className="id-card__placeholder">{texts.nameLabel()}</p>
          ) : (
            <p>{name.trim()}</p>
          )}
          <p>
            {texts.cardAge()} {age.value === '' ? texts.cardUnknownAge() : age.value}
          </p>
          <p>
            {gender === 'girl'
              ? texts.girl()
              : gender === 'boy'
                ? texts.boy()
                : texts.cardGender()}
          </p>
          <p>
            {texts.moveInDate()} {cardDate(registration?.moveInDate ?? moveInDate)}
          </p>
          <p>{texts.id({ residentId })}</p>
        </div>
        {stamping && <div className="move-in-form__stamp" aria-hidden="true" />}
        <button type="submit" className="onboarding-button" disabled={stamping}>
          {registrationFailed ? texts.residentUnavailable() : texts.submit()}
        </button>
      </form>
    </section>
  );
}
