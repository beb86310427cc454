// The home's content until the pets subsystem's home screen exists: the user's pets, the active
// one marked.
import { useLocale } from '../frame/i18n';
import type { AccountPet } from './accountPets';
import type { SettingsView } from './settingsView';

export interface HomePet {
  id: string;
  name: string;
}

// The settings pets, then the account's pets the settings do not hold yet (an adopted pet is
// on the account before the move-in brings it into the settings).
export function homePets(view: SettingsView, accountPets: readonly AccountPet[] | null): HomePet[] {
  const pets: HomePet[] = view.pets.map((pet) => ({ id: pet.id, name: pet.name }));
  const known = new Set(view.pets.map((pet) => pet.serverId ?? pet.id));
  for (const pet of accountPets ?? []) {
    if (!known.has(pet.serverId)) {
      known.add(pet.serverId);
      pets.push({ id: pet.serverId, name: pet.name ?? '' });
    }
  }
  return pets;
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
                <span className="home-pets__avatar" aria-hidden="true">
                  {Array.from(pet.name.trim() || '?')[0]?.toUpperCase()}
                </span>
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
