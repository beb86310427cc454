// The pet's basic info: name, sex, life stage, temperament, meal times, sleep and the two
// behaviour sliders, saved as one change.
import { type FormEvent, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { isValidPetName } from '../../onboarding/rules';
import type { PetAgeGroup, PetProfile, PetSex, PetTemperament } from '../petProfile';
import { draftChanged, draftOf, type ProfileDraft } from './profileDraft';
import { shownError } from './shownError';

export interface ProfileFormProps {
  pet: PetProfile;
  // Settles once the answer was applied; a failure is shown under the form.
  onSave(draft: ProfileDraft): Promise<void>;
  onDirtyChange?(dirty: boolean): void;
}

const SEXES: readonly PetSex[] = ['boy', 'girl', 'unknown'];
const AGE_GROUPS: readonly PetAgeGroup[] = ['kitten', 'adult', 'senior'];
const TEMPERAMENTS: readonly PetTemperament[] = ['lazy', 'balanced', 'active'];

interface ChoiceProps<T extends string> {
  legend: string;
  name: string;
  options: readonly T[];
  value: T;
  label(option: T): string;
  onChange(value: T): void;
}

function Choice<T extends string>({
  legend,
  name,
  options,
  value,
  label,
  onChange,
}: ChoiceProps<T>) {
  return (
    <fieldset className="pet-profile__choice">
      <legend>{legend}</legend>
      <div className="pet-profile__options">
        {options.map((option) => (
          <label key={option} className="pet-profile__option">
            <input
              type="radio"
              name={name}
              value={option}
              checked={value === option}
              onChange={() => onChange(option)}
            />
            <span>{label(option)}</span>
          </label>
        ))}
      </div>
    </fieldset>
  );
}

export default function ProfileForm({ pet, onSave, onDirtyChange }: ProfileFormProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page.profile;
  // Null until the user edits, and again once a save went through: the form then shows the pet
  // as the native side stored it, normalisation included.
  const [edited, setEdited] = useState<ProfileDraft | null>(null);
  const draft = edited ?? draftOf(pet);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<{ error: boolean; text: string } | null>(null);

  const change = (next: Partial<ProfileDraft>) => {
    const updated = { ...draft, ...next };
    setEdited(updated);
    setStatus(null);
    onDirtyChange?.(draftChanged(pet, updated));
  };
  const nameValid = isValidPetName(draft.name);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!nameValid || saving) {
      return;
    }
    setSaving(true);
    setStatus(null);
    try {
      await onSave(draft);
      setEdited(null);
      setStatus({ error: false, text: texts.saved() });
    } catch (error) {
      setStatus({ error: true, text: texts.saveFailed({ message: shownError(error) }) });
    } finally {
      setSaving(false);
    }
  };

  const time = (label: string, value: string, onChange: (value: string) => void) => (
    <label className="pet-profile__time">
      <span>{label}</span>
      <input type="time" value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
  const slider = (label: string, value: number, onChange: (value: number) => void) => (
    <label className="pet-profile__slider">
      <span>{label}</span>
      <input
        type="range"
        min={0}
        max={1}
        step={0.05}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );

  return (
    <form className="pet-section pet-profile" aria-labelledby="pet-profile-title" onSubmit={submit}>
      <h2 id="pet-profile-title" className="pet-section__title">
        {texts.heading()}
      </h2>
      <label className="pet-profile__field">
        <span>{texts.name()}</span>
        <input
          type="text"
          value={draft.name}
          aria-invalid={!nameValid}
          aria-describedby={nameValid ? undefined : 'pet-profile-name-error'}
          onChange={(event) => change({ name: event.target.value })}
        />
      </label>
      {!nameValid && (
        <p id="pet-profile-name-error" className="pet-section__error">
          {texts.nameInvalid()}
        </p>
      )}
      <Choice
        legend={texts.sex()}
        name="pet-sex"
        options={SEXES}
        value={draft.sex}
        label={(option) => texts[option]()}
        onChange={(sex) => change({ sex })}
      />
      <Choice
        legend={texts.ageGroup()}
        name="pet-age-group"
        options={AGE_GROUPS}
        value={draft.ageGroup}
        label={(option) => texts[option]()}
        onChange={(ageGroup) => change({ ageGroup })}
      />
      <Choice
        legend={texts.temperament()}
        name="pet-temperament"
        options={TEMPERAMENTS}
        value={draft.temperament}
        label={(option) => texts[option]()}
        onChange={(temperament) => change({ temperament })}
      />
      <fieldset className="pet-profile__times">
        <legend>{texts.mealTimes()}</legend>
        {time(texts.firstMeal(), draft.mealTimes[0], (value) =>
          change({ mealTimes: [value, draft.mealTimes[1]] }),
        )}
        {time(texts.secondMeal(), draft.mealTimes[1], (value) =>
          change({ mealTimes: [draft.mealTimes[0], value] }),
        )}
      </fieldset>
      <fieldset className="pet-profile__times">
        <legend>{texts.sleepWindow()}</legend>
        {time(texts.bedtime(), draft.sleepWindow[0], (value) =>
          change({ sleepWindow: [value, draft.sleepWindow[1]] }),
        )}
        {time(texts.wakeUp(), draft.sleepWindow[1], (value) =>
          change({ sleepWindow: [draft.sleepWindow[0], value] }),
        )}
      </fieldset>
      {slider(texts.playPreference(), draft.playPreference, (playPreference) =>
        change({ playPreference }),
      )}
      {slider(texts.attentionSeeking(), draft.attentionSeeking, (attentionSeeking) =>
        change({ attentionSeeking }),
      )}
      <div className="pet-section__actions">
        <button
          type="submit"
          className="shell-button shell-button--primary"
          disabled={!nameValid || saving}
        >
          {saving ? texts.saving() : texts.save()}
        </button>
        {status !== null && (
          <p
            className={status.error ? 'pet-section__error' : 'pet-section__note'}
            role={status.error ? 'alert' : 'status'}
          >
            {status.text}
          </p>
        )}
      </div>
    </form>
  );
}
