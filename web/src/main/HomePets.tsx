// The home's content until the pets subsystem's home screen exists: the user's pets, the active
// one marked.
import { useLocale } from '../frame/i18n';

export interface HomePet {
  id: string;
  name: string;
}

export interface HomePetsProps {
  pets: readonly HomePet[];
  activePetId: string;
  loading: boolean;
}

export default function HomePets({ pets, activePetId, loading }: HomePetsProps) {
  const { LL } = useLocale();
  const texts = LL.app.shell;
  return (
    <section className="home-pets" aria-labelledby="home-pets-title">
      <h2 id="home-pets-title" className="home-pets__title">
        {texts.petsTitle()}
      </h2>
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
