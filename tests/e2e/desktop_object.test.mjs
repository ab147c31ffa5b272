// A normal start loads the desktop from the part the executable carries: a copy of
// the one file, alone in a folder, opens the pet, and the web engine and GTK are
// mapped through the in-memory copy of that part, not from the build folder. The
// executable's own pages of the part, read once for the copy, do not stay resident.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startXvfb, startSessionBus } from './input_support.mjs';
import { BIN, settingsText, freePort, waitFor, findPetWindow } from './desktop_support.mjs';
import { descendants } from '../../bench/proc.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-object-e2e-'));
let xvfb;
let bus;
let child;

// Whether the process still runs (a zombie counts as ended).
function alive(pid) {
  try {
    return !/\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

before(async () => {
  xvfb = await startXvfb();
  const base = { ...process.env, DISPLAY: xvfb.display };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  bus = await startSessionBus(base);
});

after(async () => {
  // The program and its web processes, all ended before their folders go.
  const pids = child ? [child.pid, ...descendants(child.pid)] : [];
  for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch { /* ended already */ } }
  await waitFor('the program\'s processes to end', () => pids.every((pid) => !alive(pid)), 20000);
  bus?.stop();
  xvfb?.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('a lone copy of the executable starts the pet with the desktop part it carries', async () => {
  const exe = path.join(tmp, 'app', 'mewrix');
  fs.mkdirSync(path.dirname(exe));
  fs.copyFileSync(BIN, exe);
  fs.chmodSync(exe, 0o755);
  const config = path.join(tmp, 'config');
  fs.mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  fs.writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'),
    settingsText({ mcpPort: await freePort(), obsPort: await freePort() }));
  const runtime = path.join(tmp, 'runtime');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const env = {
    ...process.env, DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: config,
    XDG_RUNTIME_DIR: runtime, XDG_CACHE_HOME: path.join(tmp, 'cache'), MEWRIX_TRACE_COMMANDS: '1',
    // The release check goes to a local origin that refuses.
    MEWRIX_UPDATE_ORIGIN: `https://127.0.0.1:${await freePort()}`,
  };
  child = spawn(exe, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => { stderr += d; });
  let exited = null;
  child.on('exit', (code, signal) => { exited = { code, signal }; });

  await waitFor('the page\'s first command', () => / command get_settings /.test(stderr) || exited, 60000);
  assert.equal(exited, null, stderr);
  await waitFor('the pet window', () => findPetWindow(env), 30000);
  const mapped = new Set(fs.readFileSync(`/proc/${child.pid}/maps`, 'utf8').split('\n')
    .map((l) => l.split(/\s+/).slice(5).join(' ')).filter(Boolean));
  const has = (re) => [...mapped].some((p) => re.test(p));
  assert.ok(has(/^\/memfd:mewrix-desktop/), [...mapped].join('\n'));
  assert.ok(has(/\/libwebkit2gtk-4\.1\.so/) && has(/\/libgtk-3\.so/));
  assert.ok(!has(/mewrix-desktop\.so/));
  assert.equal(fs.readlinkSync(`/proc/${child.pid}/exe`), exe);

  // Kept, the part's pages alone would make the executable's resident pages
  // outweigh the part (the build leaves it beside the executable).
  const carried = fs.statSync(path.join(path.dirname(BIN), 'generated', 'mewrix-desktop.bin')).size;
  let rss = 0;
  let inExe = false;
  for (const line of fs.readFileSync(`/proc/${child.pid}/smaps`, 'utf8').split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) inExe = head[1] === exe;
    else if (inExe && line.startsWith('Rss:')) rss += Number(line.split(/\s+/)[1]) * 1024;
  }
  assert.ok(rss > 0 && rss < carried, `the executable's resident pages ${rss} B, the carried part ${carried} B`);
});
