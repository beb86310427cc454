import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [react()],
  server: {
    fs: {
      // The locale manifest is the native side's own file, read from where it lives.
      allow: ['.', '../src/app/locales'],
    },
  },
  build: {
    // The engine of the desktop framework's web views.
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    // Every file stays a file of its own in the embedded table; nothing becomes a data URL.
    assetsInlineLimit: 0,
  },
});
