// Runs the page's benchmarks of this folder with the page's own packages and test environment:
//   cd web && npx vitest bench --run --config ../bench/markup/vitest.config.ts
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
const here = fileURLToPath(new URL('.', import.meta.url));

// A plain object: this folder has no packages of its own to import vitest's helper from.
export default {
  root: web,
  esbuild: { jsx: 'automatic' },
  server: { fs: { allow: [web, here] } },
  resolve: { alias: { react: `${web}node_modules/react`, 'react-dom': `${web}node_modules/react-dom` } },
  test: {
    environment: 'jsdom',
    dir: here,
    benchmark: { include: ['*.bench.tsx'] },
  },
};
