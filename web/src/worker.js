// The page's worker: runs the command's handlers (the WebAssembly module) off the page's thread.
// Each request names its inputs; the reply carries the command's JSON reports, as
// `ardentix --json` prints them.
import createArdentix from 'ardentix-module';

let module = null;
let lines = { out: [], err: [] };
let machineKey = null;

async function instance() {
  if (!module) {
    module = await createArdentix({
      print: (line) => lines.out.push(line),
      printErr: (line) => lines.err.push(line),
    });
    machineKey = null;
  }
  return module;
}

// One command: its exit status, what it printed on stdout and stderr.
function run(m, args) {
  lines = { out: [], err: [] };
  const status = m.ccall('ardentix_run', 'number', ['string'], [JSON.stringify(args)]);
  return { args, status, out: lines.out.join('\n'), err: lines.err.join('\n') };
}

function report(result) {
  try {
    return { ...result, json: JSON.parse(result.out) };
  } catch {
    return { ...result, json: null };
  }
}

function removeTree(FS, path) {
  if (!FS.analyzePath(path).exists) return;
  if (FS.isDir(FS.stat(path).mode)) {
    for (const name of FS.readdir(path)) {
      if (name !== '.' && name !== '..') removeTree(FS, `${path}/${name}`);
    }
    FS.rmdir(path);
  } else {
    FS.unlink(path);
  }
}

function copyTree(FS, from, to) {
  if (FS.isDir(FS.stat(from).mode)) {
    FS.mkdir(to);
    for (const name of FS.readdir(from)) {
      if (name !== '.' && name !== '..') copyTree(FS, `${from}/${name}`, `${to}/${name}`);
    }
  } else {
    FS.writeFile(to, FS.readFile(from));
  }
}

// The work happens in /work, with paths relative to it (the machine in `machine`, the script in
// `script.srg`), so that the reports read as the command's run in a folder of the host does.

// The machine the inputs name, made once for each choice: fresh, with Word and Excel, or from the
// dropped .reg file. Returns null, or the failed command's result.
function prepareMachine(m, inputs) {
  const key = JSON.stringify([inputs.machine, inputs.machineReg, inputs.codePage]);
  if (key === machineKey) return null;
  machineKey = null;
  removeTree(m.FS, 'machine');
  const args = ['--machine', 'machine', 'machine', 'new'];
  if (inputs.machine === 'office') args.push('--office', 'both');
  if (inputs.machine === 'reg') {
    // The page passes the file's bytes as a string of char codes 0-255.
    const text = inputs.machineReg || '';
    m.FS.writeFile('machine.reg', Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff));
    args.push('--from', 'machine.reg', '--code-page', inputs.codePage);
  }
  const made = run(m, args);
  if (made.status !== 0) return made;
  machineKey = key;
  return null;
}

// Scripts are bytes in the code page; the editor holds Unicode text. A character the code page
// lacks becomes '?' and is named in the reply, never dropped unsaid.
const encoders = new Map();
function encoderFor(codePage) {
  if (!encoders.has(codePage)) {
    const decoder = new TextDecoder(`windows-${codePage}`);
    const table = new Map();
    for (let byte = 0; byte < 256; ++byte) {
      const char = decoder.decode(Uint8Array.of(byte));
      if (!table.has(char)) table.set(char, byte);
    }
    encoders.set(codePage, table);
  }
  return encoders.get(codePage);
}
function encodeScript(text, codePage) {
  const table = encoderFor(codePage);
  const bytes = [];
  const missing = new Set();
  for (const char of text) {
    const byte = table.get(char);
    if (byte === undefined) {
      missing.add(char);
      bytes.push(0x3f);
    } else {
      bytes.push(byte);
    }
  }
  return { bytes: Uint8Array.from(bytes), missing: [...missing] };
}
function decodeScript(bytes, codePage) {
  return new TextDecoder(`windows-${codePage}`).decode(bytes);
}
function writeScript(m, path, text, codePage) {
  const { bytes, missing } = encodeScript(text, codePage);
  m.FS.writeFile(path, bytes);
  return missing;
}

function scriptOptions(inputs) {
  const options = ['--code-page', inputs.codePage];
  if (inputs.path0) options.push('--path0', inputs.path0);
  if (inputs.path4) options.push('--path4', inputs.path4);
  return options;
}

function readIfThere(FS, path) {
  return FS.analyzePath(path).exists ? FS.readFile(path) : null;
}

const tasks = {
  // lint only: what the editor shows as one types.
  lint(m, { script, inputs }) {
    const missing = writeScript(m, 'script.srg', script, inputs.codePage);
    return { missing, lint: report(run(m, ['lint', '--json', ...scriptOptions(inputs), 'script.srg'])) };
  },
  // What DoReg would store, what UndoReg then removes, and what verify finds.
  plan(m, { script, inputs }) {
    const failed = prepareMachine(m, inputs);
    if (failed) return { machine: failed };
    writeScript(m, 'script.srg', script, inputs.codePage);
    const options = scriptOptions(inputs);
    const machine = ['--machine', 'machine'];
    const plan = report(run(m, [...machine, 'plan', '--json', '--code-page', inputs.codePage,
      'doreg', 'script.srg', ...options]));
    // The undo is planned on a copy of the machine with the script applied.
    removeTree(m.FS, 'applied');
    copyTree(m.FS, 'machine', 'applied');
    const applied = run(m, ['--machine', 'applied', 'doreg', 'script.srg', ...options]);
    const undo = report(run(m, ['--machine', 'applied', 'plan', '--json', '--code-page',
      inputs.codePage, 'undoreg', 'script.srg', ...options]));
    removeTree(m.FS, 'applied');
    const verify = report(run(m, [...machine, 'verify', '--json', 'script.srg', ...options]));
    return { plan, undo, applied: { args: applied.args, status: applied.status, err: applied.err }, verify };
  },
  // The script as .reg files: what DoReg writes and what UndoReg then removes.
  export(m, { script, inputs, format }) {
    const failed = prepareMachine(m, inputs);
    if (failed) return { machine: failed };
    removeTree(m.FS, 'output');
    m.FS.mkdir('output');
    writeScript(m, 'output/script.srg', script, inputs.codePage);
    const result = run(m, ['--machine', 'machine', 'convert', '--to', 'reg', '--format', format,
      ...scriptOptions(inputs), '--output', 'output/script.reg', 'output/script.srg']);
    return {
      result,
      reg: readIfThere(m.FS, 'output/script.reg'),
      undo: readIfThere(m.FS, 'output/script-undo.reg'),
    };
  },
  // A dropped .reg file turned into a script.
  convert(m, { reg, name, inputs }) {
    const failed = prepareMachine(m, inputs);
    if (failed) return { machine: failed };
    removeTree(m.FS, 'output');
    m.FS.mkdir('output');
    const file = `output/${name.replace(/[^A-Za-z0-9._-]/g, '_') || 'dropped.reg'}`;
    m.FS.writeFile(file, reg);
    const result = run(m, ['--machine', 'machine', 'convert', '--code-page', inputs.codePage,
      ...(inputs.path0 ? ['--path0', inputs.path0] : []),
      ...(inputs.path4 ? ['--path4', inputs.path4] : []),
      '--output', 'output/converted.srg', file]);
    const converted = readIfThere(m.FS, 'output/converted.srg');
    return { result, script: converted && decodeScript(converted, inputs.codePage) };
  },
  // Any command line, for the tests and the benchmark.
  raw(m, { args, files }) {
    for (const [path, text] of Object.entries(files || {})) m.FS.writeFile(path, text);
    return report(run(m, args));
  },
};

self.onmessage = async (event) => {
  const { id, task, ...request } = event.data;
  try {
    const m = await instance();
    if (!m.FS.analyzePath('/work').exists) m.FS.mkdir('/work');
    m.FS.chdir('/work');
    const started = performance.now();
    const reply = tasks[task](m, request);
    self.postMessage({ id, reply, ms: performance.now() - started });
  } catch (error) {
    // A module that failed is not reused: the next request starts a new one.
    module = null;
    self.postMessage({ id, error: String(error && error.stack ? error.stack : error) });
  }
};
