// Writes docs/view.png, the picture of nyx-view's page in docs/guide.md:
// five minutes of the simulated device (heart-rate variability on), the
// page in headless Chromium at 1600 x 1040 while the last block arrives.
//   node scripts/view_screenshot.mjs [BUILD_DIR]     (default build/native)
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'tools/view/package.json'));
const { chromium } = require('playwright-core');
const build = path.resolve(process.argv[2] || path.join(root, 'build/native'));
const work = mkdtempSync(path.join(os.tmpdir(), 'nyx-view-shot-'));
const capture = path.join(work, 'NyxData.txt');
const writer = path.join(build, 'tests/view_capture_writer');
execFileSync(writer, [capture, '--seconds', '299', '--restart', '--heart-variability', '0.12', '--breathing-rate', '12']);

const view = spawn(path.join(build, 'bin/nyx-view'), [capture, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  let out = '';
  view.stdout.on('data', (d) => { out += d; const m = out.match(/open (http:\/\/\S+)/); if (m) resolve(m[1]); });
});
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1040 } });
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('blocks').dataset.value === '299');
  execFileSync(writer, [capture, '--seconds', '1', '--from', '299', '--heart-variability', '0.12', '--breathing-rate', '12']);
  await page.waitForFunction(() => document.getElementById('blocks').dataset.value === '300'
    && document.getElementById('state').dataset.state === 'live');
  await page.screenshot({ path: path.join(root, 'docs/view.png'), fullPage: true });
} finally {
  await browser.close();
  view.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
console.log('docs/view.png written');
