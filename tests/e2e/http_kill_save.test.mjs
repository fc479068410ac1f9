// A server killed (SIGKILL) at random points of repeated saves: config.json
// is always one whole save, old or new, and the next start removes the
// temporary files the killed saves left. Linux only: it kills processes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer, WINE } from './harness.mjs';

const KILLS = 100;

// Two requests big enough that a save takes a moment to write.
const teachers = (name) => Array.from({ length: 400 }, (_, i) => ({
  name: `${name} ${i}`, base: 18, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4,
  requis: ['6e'], evite: ['3e'],
}));
const bodies = ['AUBERT', 'BLANC'].map((name) => JSON.stringify({ teachers: teachers(name), max_shared: 1 }));

const leftovers = (dir) => readdirSync(dir).filter((name) => name.startsWith('.config.json.'));

test(`${KILLS} kills during saves leave config.json whole and no temporary file`, { skip: WINE && 'kills a Linux process' }, async (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmora-kill-'));
  try {
    // The two forms config.json may take.
    const forms = [];
    let server = await startServer({ dir });
    for (const body of bodies) {
      await fetch(`${server.url}/api/config`, { method: 'POST', body });
      forms.push(readFileSync(server.configPath, 'utf8'));
    }
    let leftBehind = 0;
    for (let kill = 0; kill < KILLS; ++kill) {
      // Saves back to back on four connections, killed 5 to 40 ms in.
      let running = true;
      const savers = Array.from({ length: 4 }, async (_, i) => {
        for (let n = 0; running; ++n) {
          try {
            await fetch(`${server.url}/api/config`, { method: 'POST', body: bodies[(i + n) % 2] });
          } catch { return; }
        }
      });
      await new Promise((r) => setTimeout(r, 5 + Math.random() * 35));
      await server.stop({ keepDir: true });
      running = false;
      await Promise.all(savers);
      leftBehind += leftovers(dir).length;
      assert.ok(forms.includes(readFileSync(path.join(dir, 'config.json'), 'utf8')),
        `config.json whole after kill ${kill}`);
      server = await startServer({ dir });
      assert.deepEqual(leftovers(dir), [], `no temporary file after restart ${kill}`);
    }
    await server.stop({ keepDir: true });
    t.diagnostic(`${KILLS} kills: ${leftBehind} temporary files left by kills, none after restarts`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
