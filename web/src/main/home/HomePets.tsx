// The home: one card per pet, the active one marked. A card opens the pet's page; its menu
// makes the pet the one on the desktop.
import { useState } from 'react';

import { useLocale } from '../../frame/i18n';
import { shownError } from '../pet-page/shownError';
import type { HomePet } from './homeCards';
import PetCardMenu from './PetCardMenu';
import './homePets.css';

export { homePets, type HomePet } from './homeCards';

// The first picture that loads, else the name's first letter. Decorative: the name is beside it.
function PetAvatar({ name, portraits }: { name: string; portraits: readonly string[] }) {
  const [failed, setFailed] = useState(0);
  const portrait = portraits[failed];
  if (portrait === undefined) {
    return (
      <span className="home-pets__avatar" aria-hidden="true">
        {Array.from(name.trim() || '?')[0]?.toUpperCase()}
      </span>
    );
  }
  return (
    <img
      className="home-pets__avatar home-pets__avatar--portrait"
      src={portrait}
      alt=""
      draggable={false}
      onError={() => setFailed((count) => count + 1)}
    />
  );
}

export interface HomePetsProps {
  pets: readonly HomePet[];
  activePetId: string;
  loading: boolean;
  // Nobody is signed in: the account's pets are not here to show, which is not having none.
  signedOut?: boolean;
  // Opens the onboarding path choice for one more pet.
  onAddPet(): void;
  onOpenPet?(petId: string): void;
  // Makes the pet the active one; a failure is shown on its card.
  onMakeActive?(pet: HomePet): Promise<void>;
  // An account pet that never finished its registration offers to finish it.
  needsRegistration?(petId: string): boolean;
  onCompleteRegistration?(petId: string): void;
}

export default function HomePets({
  pets,
  activePetId,
  loading,
  signedOut = false,
  onAddPet,
  onOpenPet,
  onMakeActive,
  needsRegistration = () => false,
  onCompleteRegistration,
}: HomePetsProps) {
  const { LL } = useLocale();
  const texts = LL.app.shell;
  const cards = LL.petScreens.home;
  const [switchError, setSwitchError] = useState<{ id: string; text: string } | null>(null);
  const [switching, setSwitching] = useState<string | null>(null);

  const makeActive = async (pet: HomePet) => {
    if (onMakeActive === undefined || !pet.switchable) {
      return;
    }
    setSwitchError(null);
    setSwitching(pet.id);
    try {
      await onMakeActive(pet);
    } catch (error) {
      const name = pet.name.trim() || texts.unnamedPet();
      setSwitchError({
        id: pet.id,
        text: cards.switchFailed({ name, message: shownError(error) }),
      });
    } finally {
      setSwitching(null);
    }
  };

  return (
    <section className="home-pets" aria-labelledby="home-pets-title">
      <div className="home-pets__heading">
        <h2 id="home-pets-title" className="home-pets__title">
          {texts.petsTitle()}
        </h2>
        <button type="button" className="shell-button" onClick={onAddPet}>
          {texts.addPet()}
        </button>
      </div>
      {pets.length === 0 ? (
        <p className="home-pets__empty">
          {loading ? texts.loadingPets() : signedOut ? texts.signedOutPets() : texts.noPets()}
        </p>
      ) : (
        <ul className="home-pets__list">
          {pets.map((pet) => {
            const active = pet.id === activePetId;
            const name = pet.name.trim() || texts.unnamedPet();
            const body = (
              <>
                {/* New pictures, a new try from the first. */}
                <PetAvatar
                  key={pet.portraits.join('\n')}
                  name={pet.name}
                  portraits={pet.portraits}
                />
                <span className="home-pets__text">
                  <span className="home-pets__name">{name}</span>
                  {pet.species !== null && (
                    <span className="home-pets__species">{cards.species[pet.species]()}</span>
                  )}
                </span>
                {pet.badge !== null && (
                  <span className={`home-pets__status home-pets__status--${pet.badge}`}>
                    {cards.badge[pet.badge]()}
                  </span>
                )}
                {active && <span className="home-pets__badge">{texts.activePet()}</span>}
              </>
            );
            return (
              <li
                key={pet.id}
                className={active ? 'home-pets__pet home-pets__pet--active' : 'home-pets__pet'}
                aria-current={active ? 'true' : undefined}
                aria-busy={switching === pet.id ? 'true' : undefined}
              >
                {onOpenPet === undefined ? (
                  <span className="home-pets__card">{body}</span>
                ) : (
                  <button
                    type="button"
                    className="home-pets__card home-pets__open"
                    aria-label={cards.openPet({ name })}
                    onClick={() => onOpenPet(pet.id)}
                  >
                    {body}
                  </button>
                )}
                {onMakeActive !== undefined && pet.switchable && (
                  <PetCardMenu
                    label={cards.moreFor({ name })}
                    items={[
                      {
                        label: cards.makeActive(),
                        disabled: active || switching !== null,
                        onSelect: () => void makeActive(pet),
                      },
                      ...(onCompleteRegistration !== undefined && needsRegistration(pet.id)
                        ? [
                            {
                              label: cards.completeRegistration(),
                              onSelect: () => onCompleteRegistration(pet.id),
                            },
                          ]
                        : []),
                    ]}
                  />
                )}
                {switchError?.id === pet.id && (
                  <p className="home-pets__error" role="alert">
                    {switchError.text}
                  </p>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
