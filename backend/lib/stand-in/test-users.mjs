/**
 * The one test user each stand-in provider signs in. Each provider has its own
 * e-mail address: the identity service links accounts that share a verified
 * address, and a test must be able to tell which provider signed it in.
 * The subjects are fixed, so signing in again finds the same account.
 * @typedef {{subject: string, name: string, givenName: string, familyName: string, email: string}} TestUser
 */

/** @type {Readonly<Record<'google' | 'apple' | 'facebook', TestUser>>} */
export const TEST_USERS = Object.freeze({
  google: {
    subject: '109876543210987654321',
    name: 'Robin Tester',
    givenName: 'Robin',
    familyName: 'Tester',
    email: 'robin.tester.google@example.com',
  },
  apple: {
    subject: '001234.5f3c0a9e8b7d4c6a9e2f1b0c3d4e5f60.1234',
    name: 'Robin Tester',
    givenName: 'Robin',
    familyName: 'Tester',
    email: 'robin.tester.apple@example.com',
  },
  facebook: {
    subject: '10160000000000001',
    name: 'Robin Tester',
    givenName: 'Robin',
    familyName: 'Tester',
    email: 'robin.tester.facebook@example.com',
  },
});
