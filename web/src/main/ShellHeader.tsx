// The header over the home and the sheets: the title, and the ways into the sheets that exist.
import { useLocale } from '../frame/i18n';

export interface ShellHeaderProps {
  onOpenWellness?: () => void;
  onOpenGeneral?: () => void;
  // Replays the assistant tutorial's prelude; absent while nobody is signed in.
  onReplayTutorial?: () => void;
  // Opens the skills page; absent without a signed-in account and an active pet (the native
  // side hands tutorials only to the account's active pet).
  onOpenSkills?: () => void;
}

export default function ShellHeader({
  onOpenWellness,
  onOpenGeneral,
  onReplayTutorial,
  onOpenSkills,
}: ShellHeaderProps) {
  const { LL } = useLocale();
  const texts = LL.app.shell;
  return (
    <header className="shell-header">
      <h1 id="home-title" className="shell-header__title">
        Corvelle
      </h1>
      <div className="shell-header__actions">
        {onOpenSkills !== undefined && (
          <button type="button" className="shell-button shell-button--quiet" onClick={onOpenSkills}>
            {LL.skills.open()}
          </button>
        )}
        {onReplayTutorial !== undefined && (
          <button
            type="button"
            className="shell-button shell-button--quiet"
            onClick={onReplayTutorial}
          >
            {LL.assistantUpdate.preludeReplay()}
          </button>
        )}
        {onOpenWellness !== undefined && (
          <button
            type="button"
            className="shell-button shell-button--quiet"
            onClick={onOpenWellness}
          >
            {texts.wellness()}
          </button>
        )}
        {onOpenGeneral !== undefined && (
          <button
            type="button"
            className="shell-button shell-button--quiet"
            title={texts.general()}
            onClick={onOpenGeneral}
          >
            {texts.general()}
          </button>
        )}
      </div>
    </header>
  );
}
