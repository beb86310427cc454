// What was generated for the pet: the poses as a grid of thumbnails and the videos as a
// numbered list. Each opens in the desktop's own viewer (a desktop without one is said so); an
// account pet's item can be drawn again after a confirmation.
import { useEffect, useState } from 'react';

import { convertFileSrc } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import type { Stage } from '../../pet-assets/generation';
import { slotNumber } from '../../pet-assets/generation';
import { slotOfPath } from '../../pet-assets/resource-config';
import Modal from '../Modal';
import { shownError } from './shownError';

// The opener's word for a desktop without an application for the file.
const NO_VIEWER = /no application/i;

export interface GeneratedMediaProps {
  imagePaths: readonly string[];
  videoPaths: readonly string[];
  openAssetPath(path: string): Promise<void>;
  // Left out for a pet whose media cannot be generated again (a pet of this computer only).
  onRegenerate?(stage: Stage, number: number): void;
  regeneratingImageNumber?: number | null;
  regeneratingVideoNumber?: number | null;
  onConfirmationChange?(open: boolean): void;
}

interface Item {
  path: string;
  slot: string;
  number: number;
}

function itemsOf(paths: readonly string[]): Item[] {
  return paths.map((path, index) => {
    const slot = slotOfPath(path);
    return { path, slot, number: slotNumber(slot) ?? index + 1 };
  });
}

export default function GeneratedMedia(props: GeneratedMediaProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page.media;
  const confirmTexts = LL.petScreens.page.generation;
  const [asking, setAsking] = useState<{ stage: Stage; number: number } | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  // The window keeps its survey invitations back while the confirmation is open.
  const { onConfirmationChange } = props;
  const confirming = asking !== null;
  useEffect(() => {
    onConfirmationChange?.(confirming);
  }, [confirming, onConfirmationChange]);
  useEffect(() => () => onConfirmationChange?.(false), [onConfirmationChange]);

  // The viewer is the desktop's: when it has none, the user hears it here.
  const open = (path: string) => {
    setOpenError(null);
    props.openAssetPath(path).catch((error: unknown) => {
      console.error('[pets] failed to open asset preview', error);
      const message = shownError(error);
      setOpenError(
        NO_VIEWER.test(message) ? texts.noViewer() : texts.openFailed({ message }),
      );
    });
  };
  const images = itemsOf(props.imagePaths);
  const videos = itemsOf(props.videoPaths);
  const regenerateButton = (stage: Stage, item: Item, busyNumber: number | null | undefined) =>
    props.onRegenerate !== undefined && (
      <button
        type="button"
        className="pet-media__regenerate"
        aria-label={
          stage === 'poses'
            ? texts.regenerateImage({ number: item.number })
            : texts.regenerateVideo({ number: item.number })
        }
        disabled={busyNumber !== null && busyNumber !== undefined}
        onClick={() => setAsking({ stage, number: item.number })}
      >
        {busyNumber === item.number ? texts.regenerating() : texts.regenerate()}
      </button>
    );

  return (
    <section className="pet-section pet-media" aria-labelledby="pet-media-images">
      <h2 id="pet-media-images" className="pet-section__title">
        {texts.images()}
      </h2>
      {images.length === 0 ? (
        <p className="pet-section__note">{texts.none()}</p>
      ) : (
        <ul className="pet-media__grid">
          {images.map((item) => (
            <li key={item.path} className="pet-media__image">
              <button
                type="button"
                className="pet-media__thumbnail"
                aria-label={texts.openImage({ number: item.number })}
                onClick={() => open(item.path)}
              >
                <img src={convertFileSrc(item.path)} alt="" draggable={false} />
              </button>
              {regenerateButton('poses', item, props.regeneratingImageNumber)}
            </li>
          ))}
        </ul>
      )}
      <h2 className="pet-section__title">{texts.videos()}</h2>
      {videos.length === 0 ? (
        <p className="pet-section__note">{texts.none()}</p>
      ) : (
        <ol className="pet-media__videos">
          {videos.map((item) => (
            <li key={item.path} className="pet-media__video">
              <span className="pet-media__slot">{texts.video({ number: item.number })}</span>
              <button
                type="button"
                className="shell-button"
                aria-label={texts.openVideo({ number: item.number })}
                onClick={() => open(item.path)}
              >
                ▶
              </button>
              {regenerateButton('videos', item, props.regeneratingVideoNumber)}
            </li>
          ))}
        </ol>
      )}
      {openError !== null && (
        <p className="pet-section__error" role="alert">
          {openError}
        </p>
      )}
      {asking !== null && (
        <Modal
          labelledBy="pet-regenerate-title"
          describedBy="pet-regenerate-body"
          onEscape={() => setAsking(null)}
        >
          <h2 id="pet-regenerate-title" className="shell-dialog__title">
            {confirmTexts.confirmTitle({
              what:
                asking.stage === 'poses'
                  ? confirmTexts.pose({ number: asking.number })
                  : confirmTexts.video({ number: asking.number }),
            })}
          </h2>
          <p id="pet-regenerate-body" className="shell-dialog__body">
            {confirmTexts.confirmBody()}
          </p>
          <div className="shell-dialog__actions">
            <button type="button" className="shell-button" onClick={() => setAsking(null)}>
              {confirmTexts.cancel()}
            </button>
            <button
              type="button"
              className="shell-button shell-button--primary"
              onClick={() => {
                const chosen = asking;
                setAsking(null);
                props.onRegenerate?.(chosen.stage, chosen.number);
              }}
            >
              {confirmTexts.confirm()}
            </button>
          </div>
        </Modal>
      )}
    </section>
  );
}
