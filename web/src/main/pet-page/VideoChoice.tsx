// Which video the desktop pet plays: the user's own, picked through the main window's file
// dialog, or the generated default. The native side applies both to the active pet only.
import { useState } from 'react';

import { useLocale } from '../../frame/i18n';
import type { PetMutationResult } from '../petMutation';
import type { PetCommands } from './petCommands';
import { shownError } from './shownError';

// The types the native video import accepts; offering more would only lead to a refusal.
export const VIDEO_EXTENSIONS = ['mp4', 'mov', 'webm'] as const;

export interface VideoChoiceProps {
  active: boolean;
  usingOwnVideo: boolean;
  commands: Pick<PetCommands, 'pickFiles' | 'importPetVideoPath' | 'useDefaultPetVideo'>;
  apply(result: PetMutationResult): void;
  onMakeActive(): void;
}

export default function VideoChoice({
  active,
  usingOwnVideo,
  commands,
  apply,
  onMakeActive,
}: VideoChoiceProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page.video;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async (work: () => Promise<PetMutationResult | null>) => {
    setBusy(true);
    setError(null);
    try {
      const result = await work();
      if (result !== null) {
        apply(result);
      }
    } catch (failure) {
      setError(texts.failed({ message: shownError(failure) }));
    } finally {
      setBusy(false);
    }
  };
  const importOwn = () =>
    run(async () => {
      const picked = await commands.pickFiles({
        title: texts.dialogTitle(),
        multiple: false,
        filterName: texts.filterName(),
        extensions: VIDEO_EXTENSIONS,
      });
      return picked === null ? null : commands.importPetVideoPath(picked[0]);
    });

  return (
    <section className="pet-section pet-video" aria-labelledby="pet-video-title">
      <h2 id="pet-video-title" className="pet-section__title">
        {texts.heading()}
      </h2>
      {active ? (
        <>
          <p className="pet-section__note" role="status">
            {usingOwnVideo ? texts.usingOwn() : texts.usingDefault()}
          </p>
          <div className="pet-section__actions">
            <button
              type="button"
              className="shell-button"
              disabled={busy}
              onClick={() => void importOwn()}
            >
              {texts.own()}
            </button>
            {usingOwnVideo && (
              <button
                type="button"
                className="shell-button"
                disabled={busy}
                onClick={() => void run(() => commands.useDefaultPetVideo())}
              >
                {texts.useDefault()}
              </button>
            )}
          </div>
        </>
      ) : (
        <div className="pet-section__actions">
          <p className="pet-section__note">{texts.onlyActive()}</p>
          <button type="button" className="shell-button" onClick={onMakeActive}>
            {LL.petScreens.page.makeActive()}
          </button>
        </div>
      )}
      {error !== null && (
        <p className="pet-section__error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
