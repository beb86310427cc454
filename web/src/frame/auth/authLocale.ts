// The language the identity service uses for what it shows; follows the interface locale.
let locale = 'en';
const followers = new Set<(locale: string) => void>();

export function firebaseAuthLocale(): string {
  return locale;
}

export function setFirebaseAuthLocale(next: string): void {
  locale = next === '' ? 'en' : next;
  followers.forEach((follow) => follow(locale));
}

// The SDK module sets its auth object's language through this once the object exists.
export function followFirebaseAuthLocale(follow: (locale: string) => void): void {
  followers.add(follow);
}
