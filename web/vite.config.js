import { defineConfig } from 'vite';

// The native shell embeds dist/ under fixed keys, so every output name is pinned:
// the page's main script, the package module, the module loader and the stylesheet.
const MAIN_SCRIPT = 'assets/index-BAcHvzWy.js';
const PACKAGE_MODULE = 'assets/vendor-modules-CaLvklin.js';
const STYLESHEET = 'assets/index-CT-495qQ.css';

export default defineConfig({
  base: '/',
  oxc: { jsx: { runtime: 'automatic' } },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    // Fonts go into the stylesheet as data: URLs so the page works offline and dist
    // keeps exactly its nine files; anything else would become a file of its own.
    assetsInlineLimit: (file) => (/\.woff2$/.test(file) ? true : undefined),
    // The package module is one file on purpose (the native side embeds it under a fixed key).
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      onwarn(warning, warn) {
        // React Router's "use client" marker means nothing to a single client bundle.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
      output: {
        entryFileNames: MAIN_SCRIPT,
        chunkFileNames: (chunk) =>
          chunk.name === 'vendor-modules' ? PACKAGE_MODULE : 'assets/[name]-[hash].js',
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? asset.name ?? '';
          return name.endsWith('.css') ? STYLESHEET : 'assets/[name]-[hash][extname]';
        },
        manualChunks: (id) => (id.includes('/node_modules/') ? 'vendor-modules' : null),
      },
    },
  },
});
