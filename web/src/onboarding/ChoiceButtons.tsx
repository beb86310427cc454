// One of a few choices, each a button that shows whether it is the chosen one, under a legend;
// the message for a missing choice below it once the form was sent.
export interface ChoiceButtonsProps<T extends string> {
  readonly className: string;
  readonly legend: string;
  readonly options: readonly { readonly value: T; readonly label: string }[];
  readonly chosen: T | null;
  readonly onChoose: (value: T) => void;
  readonly missing: string | null;
}

export function ChoiceButtons<T extends string>({
  className,
  legend,
  options,
  chosen,
  onChoose,
  missing,
}: ChoiceButtonsProps<T>) {
  return (
    <>
      <fieldset className={className}>
        <legend>{legend}</legend>
        {options.map(({ value, label }) => (
          <button
            key={value}
            type="button"
            className="onboarding-choice"
            aria-pressed={chosen === value}
            onClick={() => onChoose(value)}
          >
            {label}
          </button>
        ))}
      </fieldset>
      {missing !== null && <p className="onboarding-error">{missing}</p>}
    </>
  );
}
