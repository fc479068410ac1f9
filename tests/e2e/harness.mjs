// Starts the real velmora binary in a temporary folder and hands back its URL.
// The binary is copied there so that config.json lands beside it, away from
// the build tree. A no-op xdg-open first on PATH keeps browsers from opening.
import { spawn } from 'node:child_process';
import { mkdtempSync, copyFileSync, writeFileSync, chmodSync, rmSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const BIN = process.env.VELMORA_BIN
  ?? path.resolve(import.meta.dirname, '../../build/release/velmora');

// Runs the executable under Wine when the binary is a Windows .exe.
export const WINE = BIN.endsWith('.exe');

// Debian's wine64 package puts its loader in /usr/lib/wine, off PATH; the
// wine package adds /usr/bin/wine in front of it.
function wineLoader() {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    if (dir && existsSync(path.join(dir, 'wine64'))) return path.join(dir, 'wine64');
  }
  for (const candidate of ['/usr/lib/wine/wine64', '/usr/bin/wine']) {
    if (existsSync(candidate)) return candidate;
  }
  return 'wine64';
}

function fakeOpener(dir) {
  const bin = path.join(dir, 'fakebin');
  mkdirSync(bin, { recursive: true });
  for (const name of ['xdg-open', 'open']) {
    const file = path.join(bin, name);
    writeFileSync(file, '#!/bin/sh\nexit 0\n');
    chmodSync(file, 0o755);
  }
  return bin;
}

// Options: dir (an existing folder to run in), env (extra variables).
// Resolves once the console shows "Server starting at URL".
export async function startServer(options = {}) {
  const dir = options.dir ?? mkdtempSync(path.join(tmpdir(), 'velmora-'));
  const exe = path.join(dir, path.basename(BIN));
  copyFileSync(BIN, exe);
  chmodSync(exe, 0o755);
  const env = { ...process.env, PATH: `${fakeOpener(dir)}:${process.env.PATH}`, ...options.env };
  const command = WINE ? wineLoader() : exe;
  const args = WINE ? [exe] : [];
  if (WINE) {
    env.WINEDEBUG = '-all';
    // A new Wine prefix would otherwise offer to download Mono and Gecko.
    env.WINEDLLOVERRIDES = 'mscoree,mshtml=';
  }
  const proc = spawn(command, args, { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (chunk) => { output += chunk; });
  proc.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no URL announced; console:\n${output}`)), 60000);
    const look = () => {
      const m = output.match(/Server starting at (http:\/\/\S+)\n/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    proc.stdout.on('data', look);
    exited.then((code) => { clearTimeout(timer); reject(new Error(`exited ${code}:\n${output}`)); });
    look();
  });

  return {
    url,
    dir,
    proc,
    exited,
    configPath: path.join(dir, 'config.json'),
    output: () => output,
    async stop({ keepDir = false } = {}) {
      if (proc.exitCode === null) {
        proc.kill('SIGKILL');
        await exited;
      }
      if (!keepDir && !options.dir) rmSync(dir, { recursive: true, force: true });
    },
  };
}
