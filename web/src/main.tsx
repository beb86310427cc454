import './index.css';

import { exposeBackendClientForDevelopment } from './frame/api/developmentConsole';
import { absentPageServices, startPage } from './frame/bootstrap';
import { windowLocale } from './frame/i18n';
import { viewFor } from './views/viewsByKind';

const container = document.getElementById('root');
if (container === null) {
  throw new Error('The page has no #root element to mount into');
}
exposeBackendClientForDevelopment(window);
startPage({
  search: window.location.search,
  window,
  document,
  container,
  desktopHost: window.__zorlanBridge !== undefined,
  services: absentPageServices,
  locale: windowLocale,
  viewFor,
});
