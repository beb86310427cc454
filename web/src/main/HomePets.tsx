// The home's content until the pets subsystem's home screen exists: the user's pets, each with
// its portrait where it has one, the active one marked.
import { useState } from 'react';

import { useLocale } from '../frame/i18n';
import type { AccountPet } from './accountPets';
import { assetRefreshVersion } from '../pet-assets/revisionFollower';
import { portraitUrls } from './petPortraits';
import type { SettingsView } from './settingsView';

export interface HomePet {
  id: string;
  name: string;
  // Pictures of the pet, best first (see portraitUrls); empty when it has none.
  portraits: string[];
}

// The settings pets, then the account's pets the settings do not hold yet (an adopted pet is
// on the account before the move-in brings it into the settings). `imageRevisions`: each pet's
// latest image publication.
export function homePets(
  view: SettingsView,
  accountPets: readonly AccountPet[] | null,
  imageRevisions: ReadonlyMap<string, number> = new Map(),
): HomePet[] {
  const onAccount = new Map((accountPets ?? []).map((pet) => [pet.serverId, pet]));
  const pets: HomePet[] = view.pets.map((pet) => ({
    id: pet.id,
    name: pet.name,
    portraits: portraitUrls(
      { ...pet, displayImageUrl: onAccount.get(pet.serverId ?? pet.id)?.displayImageUrl },
      assetRefreshVersion(imageRevisions, pet.id),
    ),
  }));
  const known = new Set(view.pets.map((pet) => pet.serverId ?? pet.id));
  for (const pet of accountPets ?? []) {
    if (!known.has(pet.serverId)) {
      known.add(pet.serverId);
      pets.push({
        id: pet.serverId,
        name: pet.name ?? '',
        portraits: portraitUrls(pet, assetRefreshVersion(imageRevisions, pet.serverId)),
      });
    }
  }
  return pets;
}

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
  // Opens the onboarding path choice for one more pet.
  onAddPet(): void;
}

export default function HomePets({ pets, activePetId, loading, onAddPet }: HomePetsProps) {
  const { LL } = useLocale();
  const texts = LL.app.shell;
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
        <p className="home-pets__empty">{loading ? texts.loadingPets() : texts.noPets()}</p>
      ) : (
        <ul className="home-pets__list">
          {pets.map((pet) => {
            const active = pet.id === activePetId;
            return (
              <li
                key={pet.id}
                className={active ? 'home-pets__pet home-pets__pet--active' : 'home-pets__pet'}
                aria-current={active ? 'true' : undefined}
              >
                {/* New pictures, a new try from the first. */}
                <PetAvatar
                  key={pet.portraits.join('\n')}
                  name={pet.name}
                  portraits={pet.portraits}
                />
                <span className="home-pets__name">{pet.name.trim() || texts.unnamedPet()}</span>
                {active && <span className="home-pets__badge">{texts.activePet()}</span>}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
