// The wellness sheet: whether the pet invites the user to short breaks, and how often.
import { useLocale } from '../frame/i18n';
import Modal, { CloseButton } from '../main/Modal';
import type { ShellSheetProps } from '../main/sheets';
import type { WellnessFrequency } from '../main/settingsView';
import './settings.css';

const FREQUENCIES: readonly WellnessFrequency[] = ['less', 'balanced', 'more'];

export default function WellnessSheet(props: ShellSheetProps) {
  const { LL } = useLocale();
  const texts = LL.app.wellnessSheet;
  const { view, controls } = props;
  const saving = props.wellnessSavePending;
  return (
    <Modal labelledBy="wellness-sheet-title" className="settings-sheet" onEscape={props.onClose}>
      <header className="settings-sheet__header">
        <h2 id="wellness-sheet-title" className="settings-sheet__title">
          {texts.title()}
        </h2>
        <CloseButton label={texts.close()} onClick={props.onClose} />
      </header>
      <fieldset className="settings-sheet__body settings-wellness" disabled={saving} aria-busy={saving}>
        <div className="settings-card">
          <div className="settings-row">
            <div className="settings-row__text">
              <span id="wellness-join-label" className="settings-row__label">
                {texts.join()}
              </span>
              <span className="settings-row__hint">{texts.body()}</span>
            </div>
            <button
              type="button"
              role="switch"
              className="settings-switch"
              aria-labelledby="wellness-join-label"
              aria-checked={view.wellnessEnabled}
              onClick={() => void controls.changeWellness({ enabled: !view.wellnessEnabled })}
            />
          </div>
          <div role="radiogroup" aria-labelledby="wellness-frequency-label" className="settings-choices">
            <span id="wellness-frequency-label" className="settings-row__label">
              {texts.frequency()}
            </span>
            {FREQUENCIES.map((frequency) => (
              <label key={frequency} className="settings-choice">
                <input
                  type="radio"
                  name="wellness-frequency"
                  value={frequency}
                  checked={view.wellnessFrequency === frequency}
                  onChange={() => void controls.changeWellness({ frequency })}
                />
                <span>{texts[frequency]()}</span>
              </label>
            ))}
          </div>
        </div>
      </fieldset>
    </Modal>
  );
}
