// A stand-in for the system browser that only writes down each address it is asked to open.
// Qt hands links to xdg-open (or, without it, to BROWSER); xdg-open prefers the desktop's
// default web browser, so the stand-in also registers itself as that default in the
// application's own (isolated) XDG folders.

import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SCHEMES = ['http', 'https', 'mailto'];

export function fakeBrowser() {
  const folder = mkdtempSync(join(tmpdir(), 'zorlan-e2e-browser-'));
  const opened = join(folder, 'opened.txt');
  const script = join(folder, 'browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  return {
    // For launchApp: the environment entry and the registration in the application's folders.
    env: { BROWSER: script },
    beforeStart: (env) => {
      const applications = join(env.XDG_DATA_HOME, 'applications');
      mkdirSync(applications, { recursive: true });
      writeFileSync(
        join(applications, 'e2e-browser.desktop'),
        [
          '[Desktop Entry]',
          'Type=Application',
          'Name=e2e browser',
          `Exec=${script} %u`,
          `MimeType=${SCHEMES.map((scheme) => `x-scheme-handler/${scheme};`).join('')}`,
          '',
        ].join('\n'),
      );
      writeFileSync(
        join(env.XDG_CONFIG_HOME, 'mimeapps.list'),
        [
          '[Default Applications]',
          ...SCHEMES.map((scheme) => `x-scheme-handler/${scheme}=e2e-browser.desktop`),
          '',
        ].join('\n'),
      );
    },
    opened: () =>
      existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [],
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
