// Deleting the pet, behind a confirmation that names it. The dialog stays open with the failure
// when the deletion fails.
import { useState } from 'react';

import { useLocale } from '../../frame/i18n';
import Modal from '../Modal';
import { shownError } from './shownError';

export interface DeletePetProps {
  name: string;
  // Settles once the pet is gone; the page leaves then.
  onDelete(): Promise<void>;
}

export default function DeletePet({ name, onDelete }: DeletePetProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page.delete;
  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setDeleting(true);
    setError(null);
    try {
      await onDelete();
    } catch (failure) {
      setError(texts.failed({ message: shownError(failure) }));
      setDeleting(false);
    }
  };

  return (
    <section className="pet-section pet-delete">
      <button
        type="button"
        className="shell-button shell-button--danger"
        onClick={() => setAsking(true)}
      >
        {texts.button()}
      </button>
      {asking && (
        <Modal
          role="alertdialog"
          labelledBy="pet-delete-title"
          describedBy="pet-delete-body"
          onEscape={deleting ? undefined : () => setAsking(false)}
        >
          <h2 id="pet-delete-title" className="shell-dialog__title">
            {texts.title({ name })}
          </h2>
          <p id="pet-delete-body" className="shell-dialog__body">
            {texts.body()}
          </p>
          {error !== null && (
            <p className="shell-dialog__error" role="alert">
              {error}
            </p>
          )}
          <div className="shell-dialog__actions">
            <button
              type="button"
              className="shell-button"
              disabled={deleting}
              onClick={() => setAsking(false)}
            >
              {texts.cancel()}
            </button>
            <button
              type="button"
              className="shell-button shell-button--danger"
              disabled={deleting}
              onClick={() => void confirm()}
            >
              {deleting ? texts.deleting() : texts.confirm()}
            </button>
          </div>
        </Modal>
      )}
    </section>
  );
}
