import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { pageFileNames, pageFiles, pageTag } from './build/page-files';

const root = fileURLToPath(new URL('.', import.meta.url));
const names = pageFileNames(pageTag(root));

export default defineConfig({
  root,
  base: '/',
  // React's JSX through esbuild's automatic runtime; no React plugin is needed.
  esbuild: { jsx: 'automatic' },
  // The legal texts live in the repository's legal/ folder, beside the page rather than inside it.
  server: { fs: { allow: [root, fileURLToPath(new URL('../legal', import.meta.url))] } },
  define: {
    __APP_ICON_URL__: JSON.stringify(`/${names.icon}`),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The icon must stay a file of its own, and the page needs no preload polyfill.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: names.script,
        // Vite 5 names the style sheet by the older single `name` only; newer builds give `names`.
        assetFileNames: (asset) =>
          (asset.names ?? [asset.name ?? '']).some((name) => name.endsWith('.css'))
            ? names.styleSheet
            : `assets/[name]-[hash][extname]`,
      },
    },
  },
  plugins: [pageFiles(fileURLToPath(new URL('./assets/app-icon.png', import.meta.url)), names)],
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
