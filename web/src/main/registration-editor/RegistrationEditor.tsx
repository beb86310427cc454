// The move-in registration of an account pet that never finished it (or whose photos must be
// chosen again): the onboarding's registration form, handed the pet's own resident ID and move-in
// date, whose submission runs the pet's creation again for that pet.
import type { AuthError } from '../../frame/api';
import type { CreationInput } from '../../onboarding';
import MoveInRegistrationForm from '../../onboarding/MoveInRegistrationForm';
import type { Registration } from '../../onboarding/requests';
import '../../onboarding/onboarding.css';

export interface EditedPet {
  serverId: string;
  residentId?: string;
  moveInDate?: string;
  // The kind the account already knows for the pet, chosen in the form from the start.
  species?: string;
}

export interface RegistrationEditorProps {
  pet: EditedPet;
  prepareMoveInRegistration(input: { moveInDate: string }): Promise<Registration>;
  // Settles once the pet is set up; a failure is shown by the form (a refused photo where the
  // photos are).
  onSubmit(input: CreationInput): Promise<void>;
  onClose(): void;
  onSignInRequired(error: AuthError): void;
}

export function registrationOf(pet: EditedPet): Registration | undefined {
  return pet.residentId !== undefined && pet.moveInDate !== undefined
    ? { residentId: pet.residentId, moveInDate: pet.moveInDate }
    : undefined;
}

export default function RegistrationEditor({
  pet,
  prepareMoveInRegistration,
  onSubmit,
  onClose,
  onSignInRequired,
}: RegistrationEditorProps) {
  return (
    <main className="settings-shell registration-editor" data-registration-editor={pet.serverId}>
      <MoveInRegistrationForm
        entry="homepage"
        registration={registrationOf(pet)}
        petId={pet.serverId}
        species={pet.species === 'cat' || pet.species === 'dog' ? pet.species : null}
        prepareMoveInRegistration={prepareMoveInRegistration}
        onSubmit={(input) => onSubmit({ ...input, petId: pet.serverId })}
        onBack={onClose}
        onSignInRequired={onSignInRequired}
      />
    </main>
  );
}
