// The page: an editor for a registry script, and beside it what the command says of it (lint's
// findings, what DoReg stores, what UndoReg removes and verify finds, the .reg files), computed
// by the command's own handlers in a worker. The script and the inputs live in the link's
// fragment; nothing leaves the browser.
import { EditorView, basicSetup } from 'codemirror';
import { EditorState } from '@codemirror/state';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import workerSource from 'worker-source';

const $ = (id) => document.getElementById(id);

// The workers come from the page's own script text, so the page also works opened from a file.
// Lint has a worker of its own, so that findings never wait behind a plan of a long script.
function startWorker() {
  const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })));
  worker.onmessage = ({ data }) => {
    const { resolve, reject } = pending.get(data.id);
    pending.delete(data.id);
    if (data.error) reject(new Error(data.error));
    else resolve({ ...data.reply, ms: data.ms });
  };
  return worker;
}
const pending = new Map();
let nextId = 1;
const lintWorker = startWorker();
const planWorker = startWorker();
function ask(task, request) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    (task === 'lint' ? lintWorker : planWorker).postMessage({ id, task, ...request });
  });
}

// --- the link's fragment: the script and the inputs --------------------------------------------

function toBase64Url(text) {
  return btoa(bytesToBinaryString(new TextEncoder().encode(text))).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
}

const defaultScript = `; A registry script: each section a key, each line a value.
[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example]
Path=$0
Level=dword:0000000a

[UNINSTALL]
HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example=
`;

function stateFromFragment() {
  const match = /^#s=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!match) return null;
  try {
    return JSON.parse(fromBase64Url(match[1]));
  } catch {
    return null;
  }
}

const inputs = { path0: '', path4: '', codePage: '1252', machine: 'fresh', machineReg: '' };
const restored = stateFromFragment();
if (restored) {
  for (const key of Object.keys(inputs)) {
    if (typeof restored[key] === 'string') inputs[key] = restored[key];
  }
}

function writeFragment() {
  const state = { script: view.state.doc.toString(), ...inputs };
  if (inputs.machine !== 'reg') delete state.machineReg;
  history.replaceState(null, '', `#s=${toBase64Url(JSON.stringify(state))}`);
}

// --- the editor --------------------------------------------------------------------------------

let timer = null;
const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: restored && typeof restored.script === 'string' ? restored.script : defaultScript,
    extensions: [
      basicSetup,
      EditorView.lineWrapping,
      lintGutter(),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) schedule();
      }),
    ],
  }),
});

// For the tests and the benchmark: the worker's tasks and the editor.
window.ardentix = { ask, view };

function schedule() {
  clearTimeout(timer);
  timer = setTimeout(refresh, 250);
}

// --- the inputs --------------------------------------------------------------------------------

$('path0').value = inputs.path0;
$('path4').value = inputs.path4;
$('code-page').value = inputs.codePage;
$('machine').value = inputs.machine;
for (const [id, key] of [['path0', 'path0'], ['path4', 'path4'], ['code-page', 'codePage'],
  ['machine', 'machine']]) {
  $(id).addEventListener('input', () => {
    inputs[key] = $(id).value;
    if (key === 'machine' && inputs.machine === 'reg' && !inputs.machineReg) $('machine-file').click();
    showMachine();
    schedule();
  });
}
function showMachine() {
  $('machine-reg-note').textContent =
    inputs.machine === 'reg' ? (inputs.machineReg ? `a .reg file of ${inputs.machineReg.length} bytes` : 'choose or drop a .reg file') : '';
}
showMachine();

async function readRegFile(file) {
  // A .reg file is UTF-16 (5.00) or bytes in the code page (REGEDIT4): passed on as bytes.
  return new Uint8Array(await file.arrayBuffer());
}
// Bytes as a string of char codes 0-255 (for btoa, and for a .reg file kept in the link).
function bytesToBinaryString(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return text;
}

$('machine-file').addEventListener('change', async () => {
  const file = $('machine-file').files[0];
  if (!file) return;
  inputs.machineReg = bytesToBinaryString(await readRegFile(file));
  inputs.machine = 'reg';
  $('machine').value = 'reg';
  showMachine();
  schedule();
});

// --- the tabs ----------------------------------------------------------------------------------

for (const tab of document.querySelectorAll('[role=tab]')) {
  tab.addEventListener('click', () => {
    for (const other of document.querySelectorAll('[role=tab]')) {
      const selected = other === tab;
      other.setAttribute('aria-selected', String(selected));
      $(other.getAttribute('aria-controls')).hidden = !selected;
    }
  });
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  for (const child of children) node.append(child);
  return node;
}

// A stored value as the command's JSON has it: strings in JSON's quotes and escapes.
function shownData(value) {
  if ('data' in value) return JSON.stringify(value.data);
  return `hex:${value.hex}`;
}

const marks = { added: '+', created: '+', changed: '~', removed: '-', deleted: '-' };

// The registry changes of a report (changes.registry) as a tree of keys and values.
function registryTree(keys) {
  const list = element('ul', { class: 'tree' });
  if (!keys || keys.length === 0) {
    list.append(element('li', { class: 'none' }, 'no registry change'));
    return list;
  }
  for (const key of keys) {
    const values = element('ul');
    for (const change of key.values) {
      const item = element('li', { class: `value ${change.change}`, 'data-change': change.change },
        element('span', { class: 'mark' }, marks[change.change] || '?'), ' ',
        element('span', { class: 'name' }, JSON.stringify(change.value.name)), ' ',
        element('span', { class: 'type' }, change.value.type), ' ',
        element('span', { class: 'data' }, shownData(change.value)));
      if (change.old) {
        item.append(' ', element('span', { class: 'old' }, `was ${shownData(change.old)}`));
      }
      values.append(item);
    }
    list.append(element('li', { class: `key ${key.change}`, 'data-change': key.change },
      element('span', { class: 'mark' }, marks[key.change] || '~'), ' ',
      element('span', { class: 'key-path' }, key.key), values));
  }
  return list;
}

function lines(title, items, className) {
  const section = element('section', { class: className });
  section.append(element('h3', {}, title));
  const list = element('ul');
  for (const item of items) list.append(element('li', {}, item));
  if (items.length === 0) list.append(element('li', { class: 'none' }, 'none'));
  section.append(list);
  return section;
}

function commandOutcome(result, what) {
  const box = element('p', { class: result.status === 0 ? 'status ok' : 'status' },
    `${what}: exit ${result.status}`);
  if (result.err) box.append(element('pre', {}, result.err));
  return box;
}

function showPlan(reply) {
  const pane = $('plan-pane');
  const undoPane = $('undo-pane');
  pane.replaceChildren();
  undoPane.replaceChildren();
  if (reply.machine) {
    pane.append(commandOutcome(reply.machine, 'the machine cannot be made'));
    undoPane.append(commandOutcome(reply.machine, 'the machine cannot be made'));
    return;
  }
  for (const [target, result, title] of [[pane, reply.plan, 'DoReg'], [undoPane, reply.undo, 'UndoReg']]) {
    const json = result.json;
    if (!json) {
      target.append(commandOutcome(result, `plan ${title}`));
      continue;
    }
    const calls = (json.result && json.result.calls) || [];
    const returned = calls.map((call) => `${call.export} returned ${call.returned}`).join(', ');
    const summary = json.changes.summary || {};
    target.append(element('p', { class: 'summary' }, `${returned || title}; ` +
      `${summary.keys_created || 0} keys created, ${summary.keys_deleted || 0} deleted, ` +
      `${summary.values_added || 0} values added, ${summary.values_changed || 0} changed, ` +
      `${summary.values_deleted || 0} deleted`));
    target.append(registryTree(json.changes.registry));
    if (json.changes.files && json.changes.files.length) {
      target.append(lines('Files', json.changes.files.map((f) => `${marks[f.change] || f.change} ${f.path}`), 'files'));
    }
    if (json.explanation.length) target.append(lines('Why', json.explanation, 'explanation'));
    if (json.messages.length) target.append(lines('Messages', json.messages, 'messages'));
  }
  // verify's findings first: what the script leaves behind is the point of this tab.
  const verify = reply.verify.json;
  const found = element('section', { class: 'verify' }, element('h2', {}, 'verify: apply, undo, apply twice'));
  if (verify) {
    const r = verify.result;
    found.append(lines('Left behind', r.leftovers, 'leftovers'));
    found.append(lines('Collateral damage', r.collateral, 'collateral'));
    found.append(lines('Empty keys left', r.empty_keys, 'empty-keys'));
    found.append(element('p', {}, `a second apply ${r.idempotent ? 'changes nothing' : 'changes something'}`));
  } else {
    found.append(commandOutcome(reply.verify, 'verify'));
  }
  undoPane.prepend(found, element('h2', {}, 'UndoReg after DoReg'));
}

function showFindings(lint) {
  const pane = $('findings-pane');
  pane.replaceChildren();
  const doc = view.state.doc;
  const diagnostics = [];
  const json = lint.json;
  if (!json) {
    pane.append(commandOutcome(lint, 'lint'));
    view.dispatch(setDiagnostics(view.state, []));
    return;
  }
  const counts = json.result || {};
  pane.append(element('p', { class: 'summary' },
    `${counts.errors || 0} errors, ${counts.warnings || 0} warnings, ${counts.notes || 0} notes`));
  const list = element('ol', { class: 'findings' });
  for (const finding of json.findings) {
    const lineNumber = Math.min(Math.max(finding.line || 1, 1), doc.lines);
    const line = doc.line(lineNumber);
    const from = Math.min(line.from + Math.max((finding.column || 1) - 1, 0), line.to);
    diagnostics.push({
      from,
      to: line.to > from ? line.to : from,
      severity: finding.severity === 'note' ? 'info' : finding.severity,
      source: finding.rule,
      message: finding.message,
    });
    const item = element('li', { class: `finding ${finding.severity}`, 'data-line': String(finding.line),
      'data-column': String(finding.column), 'data-rule': finding.rule },
    element('a', { href: '#', class: 'where' }, `${finding.line}:${finding.column}`), ' ',
    element('span', { class: 'rule' }, finding.rule), ' ',
    element('span', { class: 'severity' }, finding.severity), ' ',
    element('span', { class: 'message' }, finding.message));
    item.querySelector('a').addEventListener('click', (event) => {
      event.preventDefault();
      view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
      view.focus();
    });
    list.append(item);
  }
  if (json.findings.length === 0) list.append(element('li', { class: 'none' }, 'no findings'));
  pane.append(list);
  view.dispatch(setDiagnostics(view.state, diagnostics));
}

// --- running the handlers ----------------------------------------------------------------------

// Each change asks for lint at once and for a plan when none is running; a plan asked for while
// one runs waits for it and then runs once, for the newest script.
let generation = 0;
let planRunning = false;
let planWanted = false;

function request() {
  return { script: view.state.doc.toString(), inputs: { ...inputs } };
}
function settle() {
  document.body.dataset.busy = String(planRunning || pending.size > 0);
}
function fail(error) {
  $('error').textContent = String(error.message || error);
  settle();
}

async function refresh() {
  const mine = ++generation;
  writeFragment();
  document.body.dataset.busy = 'true';
  // The first plan waits for the first findings: the two workers would compile the module at once.
  const first = !document.body.dataset.linted;
  if (!first) refreshPlan().catch(fail);
  const linted = await ask('lint', request()).catch(fail);
  if (first) refreshPlan().catch(fail);
  if (!linted || mine !== generation) return;
  showFindings(linted.lint);
  $('error').textContent = linted.missing.length
    ? `code page ${inputs.codePage} has no ${linted.missing.join(' ')}: the script holds '?' there`
    : '';
  document.body.dataset.linted = String(mine);
  // How long after the page began its first findings took, for the benchmark.
  if (!document.body.dataset.firstFindingsMs) {
    document.body.dataset.firstFindingsMs = String(Math.round(performance.now()));
  }
  settle();
}

async function refreshPlan() {
  if (planRunning) {
    planWanted = true;
    return;
  }
  planRunning = true;
  try {
    do {
      planWanted = false;
      const mine = generation;
      const planned = await ask('plan', request());
      if (!planWanted && mine === generation) {
        showPlan(planned);
        document.body.dataset.planned = String(mine);
      }
    } while (planWanted);
  } finally {
    planRunning = false;
    settle();
  }
}

// --- export and convert ------------------------------------------------------------------------

function download(bytes, name) {
  const link = element('a', { href: URL.createObjectURL(new Blob([bytes])), download: name });
  document.body.append(link);
  link.click();
  link.remove();
}

for (const format of ['4', '5']) {
  $(`export-${format}`).addEventListener('click', async () => {
    const reply = await ask('export', { script: view.state.doc.toString(), inputs: { ...inputs }, format });
    const pane = $('export-result');
    pane.replaceChildren(commandOutcome(reply.machine || reply.result, 'convert --to reg'));
    if (reply.result && reply.result.out) pane.append(element('pre', {}, reply.result.out));
    if (reply.reg) download(reply.reg, 'script.reg');
    if (reply.undo) download(reply.undo, 'script-undo.reg');
  });
}

async function convertDropped(file) {
  const reg = await readRegFile(file);
  // A script dropped on the page is opened in the editor, read in the code page.
  if (!/\.reg$/i.test(file.name)) {
    const text = new TextDecoder(`windows-${inputs.codePage}`).decode(reg);
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text.replace(/\r\n/g, '\n') } });
    return;
  }
  const reply = await ask('convert', { reg, name: file.name, inputs: { ...inputs } });
  const pane = $('export-result');
  pane.replaceChildren(commandOutcome(reply.machine || reply.result, `convert ${file.name}`));
  if (reply.result && reply.result.out) pane.append(element('pre', {}, reply.result.out));
  if (reply.script != null) {
    // One change in the editor's history: undo brings the previous script back.
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: reply.script.replace(/\r\n/g, '\n') } });
  }
  for (const tab of document.querySelectorAll('[role=tab]')) {
    if (tab.getAttribute('aria-controls') === 'export-pane') tab.click();
  }
}

$('convert-file').addEventListener('change', () => {
  if ($('convert-file').files[0]) convertDropped($('convert-file').files[0]);
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (!file) return;
  // Dropped on the machine's box: the machine's registry; anywhere else: a .reg to convert.
  if (event.target.closest && event.target.closest('#machine-box')) {
    readRegFile(file).then((bytes) => {
      inputs.machineReg = bytesToBinaryString(bytes);
      inputs.machine = 'reg';
      $('machine').value = 'reg';
      showMachine();
      schedule();
    });
  } else {
    convertDropped(file);
  }
});

$('share').addEventListener('click', async () => {
  writeFragment();
  try {
    await navigator.clipboard.writeText(location.href);
    $('share-note').textContent = 'link copied';
  } catch {
    $('share-note').textContent = 'the address bar holds the link';
  }
});

// A link pasted into this tab's address bar: the page starts again from it.
window.addEventListener('hashchange', () => {
  if (stateFromFragment()) location.reload();
});

refresh();
