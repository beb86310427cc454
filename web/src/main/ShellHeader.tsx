// The header over the home and the sheets: the title, and the ways into the sheets that exist.
import { useLocale } from '../frame/i18n';

export interface ShellHeaderProps {
  onOpenWellness?: () => void;
  onOpenGeneral?: () => void;
}

export default function ShellHeader({ onOpenWellness, onOpenGeneral }: ShellHeaderProps) {
  const { LL } = useLocale();
  const texts = LL.app.shell;
  return (
    <header className="shell-header">
      <h1 id="home-title" className="shell-header__title">
        Corvelle
      </h1>
      <div className="shell-header__actions">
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
