// The hint presentations the main window started, by correlation id: the account, pet and skill
// each was for. At most 128 are kept; the oldest is forgotten first.
import type { NativeSkillId } from '../../skills/skillIds';

export const MAX_REMEMBERED_HINTS = 128;

export interface RememberedHint {
  readonly accountId: string | null;
  readonly petId: string;
  readonly skillId: NativeSkillId;
}

export class RememberedHints {
  private readonly entries = new Map<string, RememberedHint>();

  remember(correlationId: string, hint: RememberedHint): void {
    this.entries.delete(correlationId);
    this.entries.set(correlationId, hint);
    while (this.entries.size > MAX_REMEMBERED_HINTS) {
      const oldest = this.entries.keys().next().value as string;
      this.entries.delete(oldest);
    }
  }

  // Whether the id was remembered and its account, pet and skill still match.
  matches(correlationId: string, current: RememberedHint): boolean {
    const hint = this.entries.get(correlationId);
    return (
      hint !== undefined &&
      hint.accountId === current.accountId &&
      hint.petId === current.petId &&
      hint.skillId === current.skillId
    );
  }
}
