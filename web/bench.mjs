// Times the page in Debian's Chromium, headless: how long after loading its first findings show,
// and lint and plan (plan, undo plan and verify, as the Plan and Undo tabs ask for them) of a
// script, round trip from the page through its worker. Median of 5 runs, in ms. Not a test.
//   node web/bench.mjs BUILT_PAGE_FOLDER SCRIPT...
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { launch, openPage, pageUrl } from './test/browser.mjs';

const [folder, ...scripts] = process.argv.slice(2);

// A script of `count` string values, 100 to a key, each key removed again by UNINSTALL.
function generated(count) {
  const lines = [];
  const keys = Math.ceil(count / 100);
  for (let key = 0; key < keys; ++key) {
    lines.push(`[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Bench\\Key${key}]`);
    for (let value = key * 100; value < Math.min(count, (key + 1) * 100); ++value) {
      lines.push(`Value${value}=$0data\\file${value}.dat`);
    }
    lines.push('');
  }
  lines.push('[UNINSTALL]', 'HKEY_LOCAL_MACHINE\\Software\\Meridane\\Bench=', '');
  return lines.join('\r\n');
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launch();
const cold = [];
for (let i = 0; i < 5; ++i) {
  const { page } = await openPage(browser, pageUrl(resolve(folder)));
  cold.push(Number(await page.evaluate(() => document.body.dataset.firstFindingsMs)));
  await page.close();
}
const { page } = await openPage(browser, pageUrl(resolve(folder)));
const inputs = { path0: 'C:\\Program Files\\Example\\', path4: '', codePage: '1252', machine: 'fresh', machineReg: '' };
const cases = scripts.map((path) => [path, new TextDecoder('windows-1252').decode(readFileSync(path))]);
cases.push(['2,000-entry script', generated(2000)]);
const rows = [];
for (const [name, script] of cases) {
  const times = await page.evaluate(async (request) => {
    const timed = async (task) => {
      const runs = [];
      for (let i = 0; i < 5; ++i) {
        const started = performance.now();
        await window.ardentix.ask(task, request);
        runs.push(performance.now() - started);
      }
      return runs;
    };
    return { lint: await timed('lint'), plan: await timed('plan') };
  }, { script, inputs });
  rows.push([name, median(times.lint), median(times.plan)]);
}
await browser.close();

const cell = (ms) => ms.toFixed(1).padStart(10);
console.log('The page in Chromium, headless: ms, median of 5 (lint; plan = plan, undo plan and verify)');
console.log(`  ${'first findings after loading'.padEnd(56)} ${cell(median(cold))}`);
for (const [name, lint, plan] of rows) {
  console.log(`  ${`lint, ${name}`.padEnd(56)} ${cell(lint)}`);
  console.log(`  ${`plan, ${name}`.padEnd(56)} ${cell(plan)}`);
}
const key = (name) => (name.includes('2,000') ? '2000_entries' : 'example');
console.log(`web_first_findings_ms: ${median(cold).toFixed(0)}`);
for (const [name, lint, plan] of rows) {
  console.log(`web_lint_${key(name)}_ms: ${lint.toFixed(1)}`);
  console.log(`web_plan_${key(name)}_ms: ${plan.toFixed(1)}`);
}
