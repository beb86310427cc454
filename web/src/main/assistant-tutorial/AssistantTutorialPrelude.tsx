// The prelude's screens over the main window: the Gmail offer, the shortcut permission prompt
// and the hand-off whose button starts the tutorial; and the message a failed step leaves.
import { useLocale, resolveUiMessage } from '../../frame/i18n';
import Modal from '../Modal';
import type { PreludeController, PreludeView } from './preludeController';
import './assistantTutorialPrelude.css';

export interface AssistantTutorialPreludeProps {
  view: PreludeView;
  controller: PreludeController | null;
}

function ErrorLine({ text }: { text: string | null }) {
  return text === null ? null : (
    <p className="shell-dialog__error" role="alert">
      {text}
    </p>
  );
}

export default function AssistantTutorialPrelude({
  view,
  controller,
}: AssistantTutorialPreludeProps) {
  const { LL } = useLocale();
  const texts = LL.assistantUpdate;
  const error = resolveUiMessage(view.error, LL);
  const candidate = view.candidate;

  if (view.prompt !== null) {
    return (
      <Modal
        labelledBy="shortcut-permission-title"
        className="shell-dialog tutorial-prelude"
        onEscape={() => controller?.notNow()}
      >
        <div data-prelude-stage="shortcut" data-prompt-source={view.prompt}>
          <h2 id="shortcut-permission-title" className="shell-dialog__title">
            {texts.shortcutTitle()}
          </h2>
          <p className="shell-dialog__body">{texts.shortcutBody()}</p>
          <ErrorLine text={resolveUiMessage(view.promptError, LL)} />
          <div className="shell-dialog__actions">
            <button type="button" className="shell-button" onClick={() => controller?.notNow()}>
              {texts.shortcutNotNow()}
            </button>
            <button
              type="button"
              className="shell-button shell-button--primary"
              onClick={() => void controller?.enablePermission()}
            >
              {texts.shortcutEnable()}
            </button>
          </div>
        </div>
      </Modal>
    );
  }

  if (candidate?.stage === 'gmail') {
    return (
      <Modal
        labelledBy="tutorial-prelude-title"
        className="shell-dialog tutorial-prelude"
        onEscape={view.connecting ? () => controller?.cancelGmail() : () => controller?.dismiss()}
      >
        <div data-prelude-stage="gmail" data-prelude-mode={candidate.mode}>
          <h2 id="tutorial-prelude-title" className="shell-dialog__title">
            {texts.preludeGmailTitle({ petName: candidate.pet.name })}
          </h2>
          <p className="shell-dialog__body">{texts.preludeGmailBody()}</p>
          {view.connecting && (
            <p className="tutorial-prelude__waiting" role="status">
              <span className="shell-spinner" aria-hidden="true" />
              {texts.preludeConnecting()}
            </p>
          )}
          <ErrorLine text={error} />
          <div className="shell-dialog__actions">
            {view.connecting ? (
              <button
                type="button"
                className="shell-button"
                onClick={() => controller?.cancelGmail()}
              >
                {texts.preludeCancel()}
              </button>
            ) : (
              <>
                <button
                  type="button"
                  className="shell-button"
                  onClick={() => controller?.skipGmail()}
                >
                  {texts.preludeSkip()}
                </button>
                <button
                  type="button"
                  className="shell-button shell-button--primary"
                  onClick={() => void controller?.connectGmail()}
                >
                  {texts.preludeConnectGmail()}
                </button>
              </>
            )}
          </div>
        </div>
      </Modal>
    );
  }

  if (candidate?.stage === 'handoff') {
    return (
      <Modal
        labelledBy="tutorial-prelude-title"
        className="shell-dialog tutorial-prelude"
        onEscape={view.busy ? undefined : () => controller?.dismiss()}
      >
        <div data-prelude-stage="handoff" data-prelude-mode={candidate.mode}>
          <h2 id="tutorial-prelude-title" className="shell-dialog__title">
            {texts.preludeHandoffTitle()}
          </h2>
          <p className="shell-dialog__body">
            {texts.preludeHandoffBody({ petName: candidate.pet.name })}
          </p>
          <ErrorLine text={error} />
          <div className="shell-dialog__actions">
            <button
              type="button"
              className="shell-button"
              disabled={view.busy}
              onClick={() => controller?.dismiss()}
            >
              {texts.preludeLater()}
            </button>
            <button
              type="button"
              className="shell-button shell-button--primary"
              disabled={view.busy}
              aria-busy={view.busy}
              onClick={() => void controller?.continueToTutorial()}
            >
              {view.busy ? texts.preludeStarting() : texts.preludeStart()}
            </button>
          </div>
        </div>
      </Modal>
    );
  }

  if (error === null) {
    return null;
  }
  return (
    <div className="tutorial-prelude__notice" role="alert" data-prelude-notice="">
      <span>{error}</span>
      <button
        type="button"
        className="shell-button shell-button--quiet"
        onClick={() => controller?.clearError()}
      >
        {texts.dismissMessage()}
      </button>
    </div>
  );
}
