// The pet's source photos: up to eight, each removable, new ones added through the main
// window's file dialog and uploaded in the background with their state shown beside them.
import { useState } from 'react';

import { convertFileSrc } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { MAX_REFERENCE_PHOTOS } from '../../pet-assets/reference';
import {
  addPhotos,
  type PhotoActionDeps,
  type PhotoPet,
  photosLeft,
  removePhoto,
  type UploadState,
} from './photoActions';
import { shownError } from './shownError';

export interface PhotosSectionProps {
  pet: PhotoPet;
  deps: Omit<PhotoActionDeps, 'onUpload'>;
}

export default function PhotosSection({ pet, deps }: PhotosSectionProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page.photos;
  const [uploads, setUploads] = useState<Record<string, UploadState>>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const count = pet.sourcePhotoPaths.length;
  const full = photosLeft(count) === 0;

  const add = async () => {
    setBusy(true);
    setError(null);
    try {
      await addPhotos(
        pet,
        { title: texts.dialogTitle(), filterName: texts.filterName() },
        { ...deps, onUpload: (path, state) => setUploads((all) => ({ ...all, [path]: state })) },
      );
    } catch (failure) {
      setError(texts.addFailed({ message: shownError(failure) }));
    } finally {
      setBusy(false);
    }
  };
  const remove = async (path: string) => {
    setError(null);
    try {
      await removePhoto(pet, path, deps);
    } catch (failure) {
      setError(texts.removeFailed({ message: shownError(failure) }));
    }
  };
  const uploadText = (state: UploadState) =>
    state.status === 'uploading'
      ? texts.uploading()
      : state.status === 'done'
        ? texts.uploaded()
        : texts.uploadFailed({ message: state.message });

  return (
    <section className="pet-section pet-photos" aria-labelledby="pet-photos-title">
      <div className="pet-section__heading">
        <h2 id="pet-photos-title" className="pet-section__title">
          {texts.heading()}
        </h2>
        <span className="pet-section__count">
          {texts.count({ count, max: MAX_REFERENCE_PHOTOS })}
        </span>
      </div>
      {count > 0 && (
        <ul className="pet-photos__list">
          {pet.sourcePhotoPaths.map((path, index) => {
            const upload = uploads[path];
            return (
              <li key={path} className="pet-photos__photo">
                {/* The copy's file name is this computer's, not the user's: the photo is named
                    by its place. */}
                <img src={convertFileSrc(path)} alt="" draggable={false} />
                <span className="pet-photos__file">{texts.photo({ index: index + 1 })}</span>
                {upload !== undefined && (
                  <span
                    className={`pet-photos__upload pet-photos__upload--${upload.status}`}
                    role={upload.status === 'failed' ? 'alert' : 'status'}
                  >
                    {uploadText(upload)}
                  </span>
                )}
                <button
                  type="button"
                  className="pet-photos__remove"
                  aria-label={texts.remove({ index: index + 1 })}
                  onClick={() => void remove(path)}
                >
                  ×
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div className="pet-section__actions">
        <button
          type="button"
          className="shell-button"
          disabled={full || busy}
          onClick={() => void add()}
        >
          {texts.add()}
        </button>
        {full && <p className="pet-section__note">{texts.full()}</p>}
      </div>
      {error !== null && (
        <p className="pet-section__error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
