// Deleting the account: once per account a short survey first (skipping it leads on to the
// confirmation), then the confirmation, which runs the deletion, and a word that it is done.
import { useState } from 'react';

import { useLocale } from '../frame/i18n';
import Modal from '../main/Modal';

export type DeletionDialog = 'survey' | 'confirm' | 'deleted' | null;

export interface AccountDeletionDialogsProps {
  dialog: DeletionDialog;
  signedIn: boolean;
  onTakeSurvey(): void;
  // Skipping the survey goes on with the deletion.
  onSkipSurvey(): void;
  onClose(): void;
  // Resolves when the account is gone; fails with the text to show.
  onConfirm(): Promise<void>;
}

export default function AccountDeletionDialogs(props: AccountDeletionDialogsProps) {
  const { LL } = useLocale();
  const texts = LL.app.accountCard;
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (props.dialog === 'survey') {
    return (
      <Modal labelledBy="deletion-survey-title" onEscape={props.onClose}>
        <h2 id="deletion-survey-title" className="shell-dialog__title">
          {texts.surveyTitle()}
        </h2>
        <p className="shell-dialog__body">{texts.surveyBody()}</p>
        <div className="shell-dialog__actions">
          <button type="button" className="shell-button shell-button--primary" onClick={props.onTakeSurvey}>
            {texts.surveyTake()}
          </button>
          <button type="button" className="shell-button" onClick={props.onSkipSurvey}>
            {texts.surveySkip()}
          </button>
        </div>
      </Modal>
    );
  }
  if (props.dialog === 'deleted') {
    return (
      <Modal labelledBy="deletion-done-title" describedBy="deletion-done-body" onEscape={props.onClose}>
        <h2 id="deletion-done-title" className="shell-dialog__title">
          {texts.deletedTitle()}
        </h2>
        <p id="deletion-done-body" className="shell-dialog__body" role="status">
          {texts.deletedBody()}
        </p>
        <div className="shell-dialog__actions">
          <button type="button" className="shell-button shell-button--primary" onClick={props.onClose}>
            {texts.deletedClose()}
          </button>
        </div>
      </Modal>
    );
  }
  if (props.dialog !== 'confirm' || !props.signedIn) {
    return null;
  }
  const confirm = () => {
    setRunning(true);
    setError(null);
    props.onConfirm().then(
      () => setRunning(false),
      (failure: unknown) => {
        setRunning(false);
        setError(failure instanceof Error ? failure.message : LL.app.account.deleteFailed());
      },
    );
  };
  return (
    <Modal
      role="alertdialog"
      labelledBy="deletion-confirm-title"
      describedBy="deletion-confirm-body"
      onEscape={running ? undefined : props.onClose}
    >
      <h2 id="deletion-confirm-title" className="shell-dialog__title">
        {texts.confirmTitle()}
      </h2>
      <p id="deletion-confirm-body" className="shell-dialog__body">
        {texts.confirmBody()}
      </p>
      {error !== null && (
        <p className="shell-dialog__error" role="alert">
          {error}
        </p>
      )}
      <div className="shell-dialog__actions">
        <button
          type="button"
          className="shell-button shell-button--danger"
          disabled={running}
          aria-busy={running}
          onClick={confirm}
        >
          {running && <span className="shell-spinner" aria-hidden="true" />}
          {texts.confirmDelete()}
        </button>
        <button type="button" className="shell-button" disabled={running} onClick={props.onClose}>
          {texts.confirmCancel()}
        </button>
      </div>
    </Modal>
  );
}
