// The page's one identity session, started with the page: the authority in the main window,
// a listener in the bridged windows, none in the others.
import { isMainWindowPage, readWindowFlags } from '../bootstrap/windowKind';
import { currentLocale, subscribeLocale } from '../i18n';
import { bridgedLabelOf } from '../session-bridge';
import { setFirebaseAuthLocale } from './authLocale';
import { AuthSessionController } from './authSessionController';

let page: AuthSessionController | null = null;

export function pageAuthSession(): AuthSessionController | null {
  return page;
}

export function startWindowAuthSession(search: string): AuthSessionController | null {
  if (page !== null) {
    return page;
  }
  const main = isMainWindowPage(readWindowFlags(search));
  const bridged = bridgedLabelOf(search);
  if (main || bridged === 'pet' || bridged === 'screensaver') {
    // What the identity service shows follows the interface's language in these windows.
    setFirebaseAuthLocale(currentLocale());
    subscribeLocale(() => setFirebaseAuthLocale(currentLocale()));
  }
  if (!main && bridged === null) {
    return null;
  }
  page = new AuthSessionController({ authority: main });
  void page.start();
  return page;
}
