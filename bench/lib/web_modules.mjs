// The interface's TypeScript modules, loaded through Vite from web/ (its packages must be
// installed), for the benchmarks that measure them.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// Resolves to {load(path), close()}: load a module by its path under web/, close when done.
export async function webModules() {
  const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
  const vite = await import(pathToFileURL(join(webDir, 'node_modules/vite/dist/node/index.js')).href);
  const server = await vite.createServer({
    root: webDir,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false },
  });
  return { load: (path) => server.ssrLoadModule(path), close: () => server.close() };
}
