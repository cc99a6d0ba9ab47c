// Builds the page into one folder that works from a file:// address and from any static host:
// index.html, playground.js (the page, the editor and the worker with the WebAssembly module
// inside) and playground.css.
//   node web/build.mjs MODULE.js OUTPUT_FOLDER
import { build } from 'esbuild';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [moduleFile, output] = process.argv.slice(2);
if (!moduleFile || !output) {
  console.error('usage: node web/build.mjs MODULE.js OUTPUT_FOLDER');
  process.exit(2);
}

// The worker, with the module: its text goes into the page's script.
const workerBuild = await build({
  entryPoints: [join(here, 'src/worker.js')],
  bundle: true,
  write: false,
  format: 'iife',
  minify: true,
  platform: 'browser',
  // The module's Node.js branches are never taken in a browser.
  external: ['fs', 'path', 'crypto'],
  alias: { 'ardentix-module': resolve(moduleFile) },
  logLevel: 'warning',
});

const inline = {
  name: 'worker-source',
  setup(b) {
    b.onResolve({ filter: /^worker-source$/ }, () => ({ path: 'worker-source', namespace: 'inline' }));
    b.onLoad({ filter: /.*/, namespace: 'inline' }, () => ({
      contents: workerBuild.outputFiles[0].text,
      loader: 'text',
    }));
  },
};

mkdirSync(output, { recursive: true });
await build({
  entryPoints: { playground: join(here, 'src/main.js') },
  bundle: true,
  format: 'iife',
  minify: true,
  outdir: output,
  plugins: [inline],
  logLevel: 'warning',
});
copyFileSync(join(here, 'src/playground.css'), join(output, 'playground.css'));
copyFileSync(join(here, 'index.html'), join(output, 'index.html'));
