// The identity SDK is a chunk of its own, fetched by the first operation that needs it, so
// windows that borrow the session from the main window never load it.
export type IdentitySdk = typeof import('./sdk');

export function loadIdentitySdk(): Promise<IdentitySdk> {
  return import('./sdk');
}
