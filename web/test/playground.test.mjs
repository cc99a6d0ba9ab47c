// The page in a real browser (Debian's Chromium, headless): it loads cleanly, shows lint's
// findings at their lines, the plan's values as the command's JSON has them, restores a shared
// link, converts a dropped .reg file, and gives the command's own JSON for the shipped scripts.
//   PLAYGROUND=build/web ARDENTIX=build/native/ardentix node --test web/test/
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { editorText, launch, openPage, pageUrl, setScript } from './browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const folder = resolve(root, process.env.PLAYGROUND || 'build/web');
const ardentix = resolve(root, process.env.ARDENTIX || 'build/native/ardentix');

let browser;
let work;
before(async () => {
  browser = await launch();
  work = mkdtempSync(join(tmpdir(), 'ardentix-web-test-'));
});
after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The command run in `cwd`, as the page's worker runs it in its own folder.
function command(cwd, args) {
  const result = spawnSync(ardentix, args, { cwd, encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout.trim(), err: result.stderr };
}

function freshFolder(name) {
  const dir = join(work, name);
  rmSync(dir, { recursive: true, force: true });
  execFileSync('mkdir', ['-p', dir]);
  return dir;
}

test('the page loads without a console error, from a file and from a static host', async () => {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.slice(1).split(/[?#]/)[0];
    try {
      const body = readFileSync(join(folder, name));
      response.writeHead(200, { 'content-type': types[extname(name)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  try {
    for (const url of [pageUrl(folder), `http://127.0.0.1:${server.address().port}/`]) {
      // Nothing is fetched from anywhere but the page's own folder.
      const context = await browser.newContext();
      const fetched = [];
      context.on('request', (request) => fetched.push(request.url()));
      const { page, problems } = await openPage(context, url);
      assert.deepEqual(problems, [], url);
      const base = url.replace(/[^/]*$/, '');
      assert.deepEqual(fetched.filter((address) => !address.startsWith(base)
        && !address.startsWith('blob:') && !address.startsWith('data:')), [], url);
      assert.ok(fetched.length > 0);
      assert.match(await page.textContent('#findings-pane'), /\d+ errors, \d+ warnings/, url);
      assert.match(await page.textContent('#plan-pane'), /DoReg returned 1/, url);
      await context.close();
    }
  } finally {
    server.close();
  }
});

test('a script with known mistakes shows each finding at its line and column, in the list and the editor', async () => {
  const script = [
    '[HKEY_LOCAL_MACHINE\\Software\\Mistakes]',
    'A="q\\"b\\\\c"',
    'B=dword:zz',
    '[HKEY_BOGUS\\Y]',
    'C=1',
    '[UNINSTALL]',
    '',
  ].join('\n');
  const expected = [
    { line: 1, column: 2, rule: 'L024', severity: 'warning' },
    { line: 2, column: 3, rule: 'L021', severity: 'error' },
    { line: 3, column: 3, rule: 'L009', severity: 'error' },
    { line: 4, column: 1, rule: 'L001', severity: 'error' },
  ];
  // The command says the same of this script.
  const dir = freshFolder('mistakes');
  writeFileSync(join(dir, 'script.srg'), script);
  const cli = JSON.parse(command(dir, ['lint', '--json', 'script.srg']).out);
  assert.deepEqual(cli.findings.map(({ line, column, rule, severity }) => ({ line, column, rule, severity })), expected);

  const { page, problems } = await openPage(browser, pageUrl(folder));
  await setScript(page, script);
  const shown = await page.$$eval('.finding', (items) => items.map((item) => ({
    line: Number(item.dataset.line),
    column: Number(item.dataset.column),
    rule: item.dataset.rule,
    severity: item.querySelector('.severity').textContent,
    message: item.querySelector('.message').textContent,
    where: item.querySelector('.where').textContent,
  })));
  assert.deepEqual(shown, cli.findings.map(({ line, column, rule, severity, message }) =>
    ({ line, column, rule, severity, message, where: `${line}:${column}` })));
  // The editor underlines each finding on its own line, from its column.
  const marked = await page.$$eval('.cm-line', (lines) => lines.map((line, index) => {
    const range = line.querySelector('[class*=cm-lintRange-]');
    if (!range) return null;
    const before = document.createRange();
    before.setStart(line, 0);
    before.setEndBefore(range);
    return { line: index + 1, column: before.toString().length + 1,
      severity: /cm-lintRange-(\w+)/.exec(range.className)[1] };
  }).filter(Boolean));
  assert.deepEqual(marked, expected.map(({ line, column, severity }) => ({ line, column, severity })));
  assert.equal(await page.locator('.cm-gutter-lint .cm-lint-marker').count(), expected.length);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the plan tree shows values with quotes and backslashes exactly as the command\'s JSON has them', async () => {
  const script = [
    '[HKEY_LOCAL_MACHINE\\Software\\Quotes]',
    'Quoted="q\\"b\\\\c"',
    'Backquoted=`say "hi"` \\\\server\\share',
    'Doubled=a\\\\b\\\\\\\\c',
    '"Named \\"one\\""=x',
    '',
    '[UNINSTALL]',
    'HKEY_LOCAL_MACHINE\\Software\\Quotes=',
    '',
  ].join('\n');
  const dir = freshFolder('quotes');
  writeFileSync(join(dir, 'script.srg'), script);
  const cli = JSON.parse(command(dir, ['--fresh', 'plan', '--json', 'doreg', 'script.srg']).out);
  const values = cli.changes.registry.flatMap((key) => key.values.map((change) => change.value));
  assert.ok(values.some((value) => /"/.test(value.data) && /\\/.test(value.data)),
    'the script stores a value with both a quote and a backslash');

  const { page } = await openPage(browser, pageUrl(folder));
  await setScript(page, script);
  const shown = await page.$$eval('#plan-pane .value', (items) => items.map((item) => ({
    mark: item.querySelector('.mark').textContent,
    name: item.querySelector('.name').textContent,
    data: item.querySelector('.data').textContent,
  })));
  assert.deepEqual(shown, values.map((value) => ({
    mark: '+', name: JSON.stringify(value.name), data: JSON.stringify(value.data) })));
  // Each shown text is a piece of the command's JSON output as it printed it.
  const printed = command(dir, ['--fresh', 'plan', '--json', 'doreg', 'script.srg']).out;
  for (const value of shown) assert.ok(printed.includes(value.data), value.data);
  await page.close();
});

test('a shared link restores the script and the inputs', async () => {
  const script = '[HKEY_CURRENT_USER\\Software\\Shared]\nWhere=$0\nOther=$4 ünïcode\n\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Shared=\n';
  const { page } = await openPage(browser, pageUrl(folder));
  await page.fill('#path4', 'D:\\Data\\');
  await page.fill('#path0', 'C:\\Program Files\\Shared\\');
  await page.selectOption('#code-page', '1251');
  await setScript(page, script);
  const plan = await page.textContent('#plan-pane');
  const link = page.url();
  assert.match(link, /#s=/);

  const { page: opened, problems } = await openPage(browser, link);
  assert.equal(await editorText(opened), script);
  assert.equal(await opened.inputValue('#path0'), 'C:\\Program Files\\Shared\\');
  assert.equal(await opened.inputValue('#path4'), 'D:\\Data\\');
  assert.equal(await opened.inputValue('#code-page'), '1251');
  assert.equal(await opened.textContent('#plan-pane'), plan);
  assert.deepEqual(problems, []);
  await page.close();
  await opened.close();
});

const cp1252 = new TextDecoder('windows-1252');

function utf16le(text) {
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
}

// Drops a file on the tabs' side of the page, as a user's drag from the desktop does.
async function drop(page, name, bytes, target = '#side') {
  await page.evaluate(({ name, bytes, target }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.querySelector(target).dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { name, bytes: [...bytes], target });
}

test('a .reg file dropped on the page turns into the script the command converts it to', async () => {
  const files = [
    { name: 'four.reg', bytes: Buffer.from('REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Dropped]\r\n"Path"="C:\\\\Program Files\\\\Dropped\\\\"\r\n"Quote"="say \\"hi\\""\r\n"Level"=dword:0000000a\r\n"Accent"="café"\r\n', 'latin1') },
    { name: 'five.reg', bytes: utf16le('Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Dropped5]\r\n"Name"="café"\r\n@="default"\r\n') },
  ];
  const { page, problems } = await openPage(browser, pageUrl(folder));
  for (const file of files) {
    const dir = freshFolder(`drop-${file.name}`);
    writeFileSync(join(dir, file.name), file.bytes);
    const converted = command(dir, ['--fresh', 'convert', '--output', 'out.srg', file.name]);
    assert.equal(converted.status, 0, converted.err);
    const expected = cp1252.decode(readFileSync(join(dir, 'out.srg'))).replace(/\r\n/g, '\n');
    assert.ok(expected.includes('café'), `${file.name}: the script keeps the accented text`);

    const before = await editorText(page);
    await drop(page, file.name, file.bytes);
    await page.waitForFunction((old) => window.ardentix.view.state.doc.toString() !== old, before);
    assert.equal(await editorText(page), expected, file.name);
    assert.match(await page.textContent('#export-result'), new RegExp(`convert ${file.name}: exit 0`));
  }
  // A script dropped on the page opens as it is, read in the code page.
  const script = Buffer.from('[HKEY_CURRENT_USER\\Software\\Opened]\r\nName=café\r\n', 'latin1');
  await drop(page, 'opened.srg', script);
  await page.waitForFunction(() => window.ardentix.view.state.doc.toString().includes('Opened'));
  assert.equal(await editorText(page), '[HKEY_CURRENT_USER\\Software\\Opened]\nName=café\n');
  assert.deepEqual(problems, []);
  await page.close();
});

function shippedScripts(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return shippedScripts(path);
    return /\.srg$/i.test(entry.name) ? [path] : [];
  });
}

test('the shipped example scripts give the same JSON through the page as through ardentix --json', async () => {
  const scripts = shippedScripts(join(root, 'examples'));
  assert.ok(scripts.length > 0);
  const { page } = await openPage(browser, pageUrl(folder));
  const inputs = { path0: '', path4: '', codePage: '1252', machine: 'fresh', machineReg: '' };
  for (const path of scripts) {
    const script = cp1252.decode(readFileSync(path));
    const name = path.slice(root.length + 1);
    const reply = await page.evaluate(async (request) => {
      const lint = await window.ardentix.ask('lint', request);
      const plan = await window.ardentix.ask('plan', request);
      return { ...lint, ...plan };
    }, { script, inputs });

    // The same commands in a folder of this host, with the machine the page makes.
    const dir = freshFolder('shipped');
    cpSync(path, join(dir, 'script.srg'));
    assert.equal(command(dir, ['--machine', 'machine', 'machine', 'new']).status, 0);
    const same = (result, label) => {
      const cli = command(dir, result.args);
      assert.equal(result.status, cli.status, `${name}: ${label} status`);
      assert.deepEqual(result.json, JSON.parse(cli.out), `${name}: ${label}`);
    };
    same(reply.lint, 'lint');
    same(reply.plan, 'plan doreg');
    same(reply.verify, 'verify');
    cpSync(join(dir, 'machine'), join(dir, 'applied'), { recursive: true });
    assert.equal(command(dir, reply.applied.args).status, reply.applied.status, `${name}: doreg`);
    same(reply.undo, 'plan undoreg');
  }
  await page.close();
});

test('each machine the inputs offer plans as the command does on the same machine', async () => {
  const script = readFileSync(join(root, 'examples/example.srg'));
  const reg = Buffer.from('REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example]\r\n"Path"="old"\r\n"Level"=dword:00000001\r\n"Gone"="kept"\r\n', 'latin1');
  const machines = [
    { machine: 'office', args: ['--office', 'both'], changed: 0 },
    { machine: 'reg', args: ['--from', 'machine.reg', '--code-page', '1252'], changed: 2 },
  ];
  const { page } = await openPage(browser, pageUrl(folder));
  for (const { machine, args, changed } of machines) {
    const inputs = { path0: '', path4: '', codePage: '1252', machine,
      machineReg: machine === 'reg' ? reg.toString('latin1') : '' };
    const reply = await page.evaluate((request) => window.ardentix.ask('plan', request),
      { script: cp1252.decode(script), inputs });
    const dir = freshFolder(`machine-${machine}`);
    writeFileSync(join(dir, 'script.srg'), script);
    writeFileSync(join(dir, 'machine.reg'), reg);
    const made = command(dir, ['--machine', 'machine', 'machine', 'new', ...args]);
    assert.equal(made.status, 0, made.err);
    const cli = command(dir, reply.plan.args);
    assert.deepEqual(reply.plan.json, JSON.parse(cli.out), machine);
    assert.equal(reply.plan.json.changes.summary.values_changed, changed, machine);
    // The machine itself: its registry as the command exports it.
    const exported = await page.evaluate((args) => window.ardentix.ask('raw', { args }),
      ['--machine', 'machine', 'reg', 'export']);
    // (The page's lines come without their last line ending.)
    assert.equal(exported.out.trimEnd(), command(dir, ['--machine', 'machine', 'reg', 'export']).out, machine);
  }
  // The same .reg file dropped on the machine's box: the plan tab then shows the changed values.
  await setScript(page, cp1252.decode(script));
  const planned = await page.evaluate(() => document.body.dataset.planned);
  await drop(page, 'machine.reg', reg, '#machine-box');
  await page.waitForFunction((old) => document.body.dataset.planned !== old
    && document.body.dataset.busy === 'false', planned);
  assert.equal(await page.inputValue('#machine'), 'reg');
  assert.match(await page.textContent('#plan-pane'), /2 changed/);
  assert.equal(await page.locator('#plan-pane .value.changed').count(), 2);
  await page.close();
});

test('the export buttons download the .reg files the command writes for the script', async () => {
  const script = readFileSync(join(root, 'examples/example.srg'));
  const { page } = await openPage(browser, pageUrl(folder));
  await setScript(page, cp1252.decode(script));
  for (const format of ['4', '5']) {
    const dir = freshFolder(`export-${format}`);
    writeFileSync(join(dir, 'script.srg'), script);
    const converted = command(dir, ['--fresh', 'convert', '--to', 'reg', '--format', format,
      '--code-page', '1252', '--output', 'script.reg', 'script.srg']);
    assert.equal(converted.status, 0, converted.err);
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await page.click('[aria-controls=export-pane]');
    await page.click(`#export-${format}`);
    await page.waitForFunction(() => document.querySelector('#export-result').textContent.includes('exit'));
    await expectDownloads(downloads, 2);
    for (const download of downloads) {
      const name = download.suggestedFilename();
      const bytes = readFileSync(await download.path());
      assert.ok(bytes.equals(readFileSync(join(dir, name))), `${name}, format ${format}`);
    }
    page.removeAllListeners('download');
  }
  await page.close();
});

async function expectDownloads(downloads, count) {
  for (let tries = 0; downloads.length < count && tries < 100; ++tries) {
    await new Promise((done) => setTimeout(done, 50));
  }
  assert.equal(downloads.length, count);
}
