// The update button beside the pet. Its presses stay on the button: no drag, no pet reaction.
import { useEffect, useRef } from 'react';

import { emitTo, invoke } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { PET_SOURCE, UPDATE_ACTION_EVENT, UPDATE_SHOWN_EVENT, type UpdatePrompt } from '../../updates';

export interface PetUpdateButtonProps {
  prompt: UpdatePrompt | null;
  // The pet is enabled, drawn and idle.
  petAvailable: boolean;
  // The open skill menu takes the place above the pet: the button steps aside meanwhile.
  skillMenuOpen?: boolean;
  // Closes an open skill menu without reporting a dismissal.
  closeSkillMenuQuietly?: () => void;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

function report(event: string): void {
  emitTo('main', event, PET_SOURCE).catch((error: unknown) => {
    console.error(`[updates] could not send ${event}`, error);
  });
}

export default function PetUpdateButton({
  prompt,
  petAvailable,
  skillMenuOpen = false,
  closeSkillMenuQuietly,
}: PetUpdateButtonProps) {
  const { LL } = useLocale();
  const shown = prompt !== null && petAvailable;
  const closeMenu = useRef(closeSkillMenuQuietly);
  closeMenu.current = closeSkillMenuQuietly;

  useEffect(() => {
    if (shown) {
      closeMenu.current?.();
    }
  }, [shown]);

  // Reported when the button becomes showable or its offer changes, if the window is seen.
  useEffect(() => {
    if (!shown) {
      return;
    }
    invoke<boolean>('plugin:window|is_visible').then(
      (visible) => visible === true && report(UPDATE_SHOWN_EVENT),
      (error: unknown) => console.error('[updates] could not ask whether the pet is visible', error),
    );
  }, [shown, prompt?.version, prompt?.kind]);

  if (!shown || prompt === null || skillMenuOpen) {
    return null;
  }
  const texts = LL.upgrade;
  return (
    <button
      type="button"
      className="pet-update-button"
      data-update-kind={prompt.kind}
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
      onClick={(event) => {
        event.stopPropagation();
        report(UPDATE_ACTION_EVENT);
      }}
    >
      <span>{prompt.kind === 'ready' ? texts.petRelaunch() : texts.petDownload()}</span>{' '}
      <span className="pet-update-button__go">{texts.petGo()}</span>
    </button>
  );
}
