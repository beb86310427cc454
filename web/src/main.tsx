import './index.css';

import { exposeDevelopmentConsole } from './frame/api/developmentConsole';
import { analyticsPageServices } from './frame/analytics';
import { startWindowAuthSession } from './frame/auth';
import { absentPageServices, startPage } from './frame/bootstrap';
import { windowLocale } from './frame/i18n';
import { viewFor } from './views/viewsByKind';

const container = document.getElementById('root');
if (container === null) {
  throw new Error('The page has no #root element to mount into');
}
exposeDevelopmentConsole(window);
startPage({
  search: window.location.search,
  window,
  document,
  container,
  desktopHost: window.__zorlanBridge !== undefined,
  services: {
    ...absentPageServices,
    ...analyticsPageServices,
    startIdentitySession: startWindowAuthSession,
    // Only the main window runs the socket, so its module loads there alone.
    startDeviceSocket: async () => {
      const [{ startDeviceSocket }, { assistantStreamSeams }] = await Promise.all([
        import('./device-socket'),
        import('./main/assistant'),
      ]);
      await startDeviceSocket(assistantStreamSeams);
    },
  },
  locale: windowLocale,
  viewFor,
});
