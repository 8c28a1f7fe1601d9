import { defineConfig } from 'vitest/config';

// The desktop program serves dist/ from memory under its own URI scheme, so
// every asset reference must be relative to index.html.
export default defineConfig({
  base: './',
  esbuild: {
    jsx: 'automatic',
    jsxImportSource: 'preact',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    assetsInlineLimit: 4096,
    // Embedded in the binary: no source maps, no module preload polyfill
    // (the page loads a single entry chunk).
    sourcemap: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    include: ['test/**/*.test.ts'],
    environment: 'node',
  },
});
