// The Integrations tab's "Assistant access on this computer": the granted folders, each with
// Remove (and "Grant again…" for one that was moved or replaced since, which grants nothing until
// then), "Add folder…", which opens the system's folder dialog, and the switch that lets the
// assistant run commands and scripts and the one that lets it see this computer's approximate
// location.
import { useEffect, useState } from 'react';

import { useLocale } from '../frame/i18n';
import {
  addGrantedFolder,
  type DeviceAccess,
  readDeviceAccess,
  removeGrantedFolder,
  setLocationToolEnabled,
  setScriptsEnabled,
} from './deviceAccess';

type Failure = 'loadFailed' | 'changeFailed' | 'scriptsFailed' | 'locationToolFailed';

export default function DeviceAccessSection() {
  const { LL } = useLocale();
  const texts = LL.app.deviceAccess;
  const [access, setAccess] = useState<DeviceAccess | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);

  useEffect(() => {
    let live = true;
    readDeviceAccess().then(
      (read) => live && setAccess(read),
      () => live && setFailure('loadFailed'),
    );
    return () => {
      live = false;
    };
  }, []);

  const change = async (
    run: () => Promise<DeviceAccess | null>,
    failed: Failure = 'changeFailed',
  ) => {
    setBusy(true);
    setFailure(null);
    try {
      const next = await run();
      if (next !== null) {
        setAccess(next);
      }
    } catch {
      setFailure(failed);
    } finally {
      setBusy(false);
    }
  };

  const switchScripts = (current: DeviceAccess) =>
    change(async () => {
      const scriptsEnabled = await setScriptsEnabled(!current.scriptsEnabled);
      return { ...current, scriptsEnabled };
    }, 'scriptsFailed');

  const folders = access?.grantedFolders ?? [];
  return (
    <section className="settings-device-access" aria-labelledby="device-access-title">
      <div className="settings-row settings-row--stacked">
        <span id="device-access-title" className="settings-row__label">
          {texts.title()}
        </span>
        <span className="settings-row__hint">{texts.description()}</span>
      </div>
      {access !== null && folders.length === 0 && (
        <p className="settings-row__hint settings-device-access__empty">{texts.empty()}</p>
      )}
      {folders.length > 0 && (
        <ul className="settings-device-access__folders">
          {folders.map((folder) => {
            const suspended = access?.suspendedFolders.includes(folder) ?? false;
            return (
              <li key={folder} className="settings-row">
                <div className="settings-row__text">
                  <span className="settings-device-access__path" title={folder}>
                    {folder}
                  </span>
                  {suspended && (
                    <span className="settings-row__hint settings-device-access__suspended">
                      {texts.suspended()}
                    </span>
                  )}
                </div>
                {suspended && (
                  <button
                    type="button"
                    className="shell-button"
                    aria-label={texts.grantAgainFolder({ folder })}
                    disabled={busy}
                    onClick={() => change(addGrantedFolder)}
                  >
                    {texts.grantAgain()}
                  </button>
                )}
                <button
                  type="button"
                  className="shell-button"
                  aria-label={texts.removeFolder({ folder })}
                  disabled={busy}
                  onClick={() => change(() => removeGrantedFolder(folder))}
                >
                  {texts.remove()}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div className="settings-device-access__actions">
        <button
          type="button"
          className="shell-button"
          disabled={busy || access === null}
          onClick={() => change(addGrantedFolder)}
        >
          {texts.add()}
        </button>
      </div>
      <div className="settings-row">
        <div className="settings-row__text">
          <span id="device-access-scripts" className="settings-row__label">
            {texts.scripts()}
          </span>
          <span id="device-access-scripts-hint" className="settings-row__hint">
            {texts.scriptsHint()}
          </span>
        </div>
        <button
          type="button"
          role="switch"
          className="settings-switch"
          aria-labelledby="device-access-scripts"
          aria-describedby="device-access-scripts-hint"
          aria-checked={access?.scriptsEnabled ?? false}
          // Not disabled while a change is stored: a disabled control drops the keyboard focus.
          aria-disabled={busy}
          disabled={access === null}
          onClick={() => access !== null && !busy && void switchScripts(access)}
        />
      </div>
      <div className="settings-row settings-device-access__location">
        <div className="settings-row__text">
          <span id="device-access-location-label" className="settings-row__label">
            {texts.locationTool()}
          </span>
          <span id="device-access-location-hint" className="settings-row__hint">
            {texts.locationToolHint()}
          </span>
        </div>
        <button
          id="device-access-location-switch"
          type="button"
          role="switch"
          className="settings-switch"
          aria-labelledby="device-access-location-label"
          aria-describedby="device-access-location-hint"
          aria-checked={access?.locationToolEnabled ?? false}
          disabled={busy || access === null}
          onClick={() =>
            change(
              () => setLocationToolEnabled(!(access?.locationToolEnabled ?? false)),
              'locationToolFailed',
            )
          }
        />
      </div>
      {failure !== null && (
        <p className="settings-row__error" role="alert">
          {texts[failure]()}
        </p>
      )}
    </section>
  );
}
