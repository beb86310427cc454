// The main window's forced update dialog: no close control, one button that relaunches into
// the installed version or opens the product's website.
import Modal from '../main/Modal';
import { useLocale } from '../frame/i18n';
import type { UpdatePrompt } from './attemptRecord';

export interface UpdatePromptDialogProps {
  prompt: UpdatePrompt;
  running: boolean;
  onAction(): void;
}

export default function UpdatePromptDialog({ prompt, running, onAction }: UpdatePromptDialogProps) {
  const { LL } = useLocale();
  const texts = LL.upgrade;
  const ready = prompt.kind === 'ready';
  let label = ready ? texts.relaunch() : texts.download();
  if (running) {
    label = ready ? texts.updating() : texts.downloading();
  }
  return (
    <Modal labelledBy="update-prompt-title" describedBy="update-prompt-body" role="alertdialog">
      <h2 id="update-prompt-title" className="shell-dialog__title">
        {ready ? texts.title() : texts.failedTitle()}
      </h2>
      <p id="update-prompt-body" className="shell-dialog__body">
        {ready ? texts.subtitle() : texts.failedSubtitle()}
      </p>
      <div className="shell-dialog__actions">
        <button
          type="button"
          className="shell-button shell-button--primary"
          disabled={running}
          aria-busy={running}
          onClick={onAction}
        >
          {label}
        </button>
      </div>
    </Modal>
  );
}
