// The page build hands the host exactly four files: the page document and,
// under assets/, the style sheet, the script bundle and the icon. The three
// assets share one tag, so the host always embeds files of a single build.

import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import type { Plugin } from 'vite';

// Generated output, installed packages and tests do not change what is built.
const skippedEntries = new Set(['node_modules', 'dist', 'tests']);

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name.startsWith('.') || skippedEntries.has(entry.name)) return [];
    const path = join(folder, entry.name);
    return entry.isDirectory() ? sourceFiles(path) : [path];
  });
}

/** Eight hex digits of a digest over every source of the page, so equal sources give equal tags. */
export function pageTag(root: string): string {
  const digest = createHash('sha256');
  const files = sourceFiles(root)
    .map((path) => relative(root, path).split(sep).join('/'))
    .sort();
  for (const file of files) {
    digest.update(`${file}\0`);
    digest.update(readFileSync(join(root, file)));
    digest.update('\0');
  }
  return digest.digest('hex').slice(0, 8);
}

export interface PageFileNames {
  script: string;
  styleSheet: string;
  icon: string;
}

export function pageFileNames(tag: string): PageFileNames {
  return {
    script: `assets/index-${tag}.js`,
    styleSheet: `assets/index-${tag}.css`,
    icon: `assets/app-icon-${tag}.png`,
  };
}

/**
 * Emits the icon under its tagged name whether or not a view has imported it
 * yet, and fails the build unless the output is exactly the four page files.
 */
export function pageFiles(iconSource: string, names: PageFileNames): Plugin {
  const expected = ['index.html', names.script, names.styleSheet, names.icon].sort();
  return {
    name: 'tovenix-page-files',
    apply: 'build',
    enforce: 'post',
    buildStart() {
      this.emitFile({ type: 'asset', fileName: names.icon, source: readFileSync(iconSource) });
    },
    writeBundle(_options, bundle) {
      const written = Object.keys(bundle).sort();
      if (written.join('\n') !== expected.join('\n')) {
        this.error(`the page build must write exactly ${expected.join(', ')}; it wrote ${written.join(', ')}`);
      }
    },
  };
}
