// Starts Debian's Chromium headless through playwright-core and opens the built page.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export async function launch() {
  return chromium.launch({ executablePath: chromiumPath(), args: ['--no-sandbox'] });
}

export function pageUrl(folder) {
  return pathToFileURL(join(folder, 'index.html')).href;
}

// Opens the page and waits for its first findings and plan; console errors and page errors are
// collected in `problems`.
export async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.goto(url);
  await page.waitForSelector('body[data-planned]');
  return { page, problems };
}

// Replaces the editor's text as typing would, and waits until lint and plan have answered.
export async function setScript(page, text) {
  const before = await page.evaluate(() => document.body.dataset.planned);
  await page.evaluate((script) => {
    const view = window.ardentix.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: script } });
  }, text);
  await page.waitForFunction((old) => document.body.dataset.planned !== old
    && document.body.dataset.busy === 'false', before);
}

export async function editorText(page) {
  return page.evaluate(() => window.ardentix.view.state.doc.toString());
}
