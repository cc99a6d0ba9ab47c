// The README's picture of the page: the example script, its plan.
//   node web/screenshot.mjs BUILT_PAGE_FOLDER SCRIPT OUTPUT.png
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { launch, openPage, pageUrl } from './test/browser.mjs';

const [folder, script, output] = process.argv.slice(2);
const state = {
  script: new TextDecoder('windows-1252').decode(readFileSync(script)),
  path0: '', path4: '', codePage: '1252', machine: 'fresh',
};
const fragment = Buffer.from(JSON.stringify(state)).toString('base64url');
const browser = await launch();
const { page } = await openPage(browser, `${pageUrl(resolve(folder))}#s=${fragment}`);
await page.click('[aria-controls=plan-pane]');
await page.screenshot({ path: output });
await browser.close();
