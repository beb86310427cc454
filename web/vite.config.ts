import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [react()],
  build: {
    // The engine of the desktop framework's web views.
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    // Every file stays a file of its own in the embedded table; nothing becomes a data URL.
    assetsInlineLimit: 0,
  },
});
