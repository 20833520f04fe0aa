// nyx-view's page in a real browser: Debian's chromium, headless, driven by
// playwright-core (tools/view/node_modules). One recording is followed from
// before its file exists, block by block (the writer waits for a go file
// before each block, so nothing here depends on timing), through a restart
// with flag 1, garbage at its end and a restart of the server itself.
//
//   node browser_test.mjs VIEW WRITER EXPORT WORKDIR [SCREENSHOT.png]
//
// Every wait is bounded; a bound that passes is a failure, never a retry.
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tools/view/package.json'));
const { chromium } = require('playwright-core');

const [viewBin, writerBin, exportBin, work, shot] = process.argv.slice(2);
const kWait = 15000;  // ms: the bound of every wait for the page
mkdirSync(work, { recursive: true });
const capture = path.join(work, 'NyxData.txt');
const go = path.join(work, 'go');
rmSync(capture, { force: true });
rmSync(go, { force: true });

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { /* next */ }
  }
  throw new Error('chromium is not on the PATH (scripts/setup.sh installs it)');
}

// Starts nyx-view and resolves with its process and address once it prints it.
function startView(port) {
  return new Promise((resolve, reject) => {
    const p = spawn(viewBin, [capture, '--port', String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('nyx-view printed no address')), kWait);
    p.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (http:\/\/127\.0\.0\.1:(\d+)\/)/);
      if (m) { clearTimeout(timer); resolve({ proc: p, url: m[1], port: Number(m[2]) }); }
    });
    p.on('exit', (code) => { clearTimeout(timer); if (!out.includes('open ')) reject(new Error(`nyx-view exited ${code}`)); });
  });
}
function stopView(v) {
  return new Promise((resolve) => { v.proc.on('exit', resolve); v.proc.kill('SIGTERM'); });
}

// The writer: `seconds` blocks, each after a go file (the first at once).
function startWriter(args) {
  const p = spawn(writerBin, [capture, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const done = new Promise((resolve, reject) => p.on('exit', (c) => (c === 0 ? resolve() : reject(new Error(`writer exited ${c}`)))));
  return { proc: p, done };
}
function nextBlock() { writeFileSync(go, ''); }

// What the capture file holds, read independently of the tool: whole frames
// of 7 values whose 7th is 0, up to the first token that is not a value.
function fileFrames() {
  const values = [];
  for (const t of readFileSync(capture, 'latin1').split(/\s+/)) {
    if (t === '') continue;
    if (!/^\d+$/.test(t) || Number(t) > 255) break;
    values.push(Number(t));
  }
  const frames = [];
  for (let i = 0; i + 7 <= values.length && values[i + 6] === 0; i += 7) frames.push(values.slice(i, i + 6));
  return frames;
}

const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
const data = (page, sel) => page.$eval(sel, (e) => e.dataset.value);
async function waitBlocks(page, n) {
  await page.waitForFunction((k) => document.getElementById('blocks').dataset.value === String(k), n, { timeout: kWait });
}
async function waitState(page, state) {
  await page.waitForFunction((s) => document.getElementById('state').dataset.state === s, state, { timeout: kWait });
}
async function api(url) {
  const r = await fetch(url + 'api/state');
  return r.json();
}

const errors = [];
let tolerateNetworkErrors = false;
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
let view;
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1040 } });
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (tolerateNetworkErrors && /Failed to load resource|ERR_CONNECTION_REFUSED|Failed to fetch/.test(m.text())) return;
    errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));

  // 1. The file does not exist yet: the page waits for it and says so.
  view = await startView(0);
  const response = await page.goto(view.url);
  assert.equal(response.status(), 200);
  await waitState(page, 'waiting');
  assert.match(await text(page, '#note'), /Waiting for .*NyxData\.txt/);

  // 2. A recording, block by block: each block is on the page before the next.
  const blocks = 12;
  const writer = startWriter(['--seconds', String(blocks), '--restart', '--go-file', go]);
  for (let k = 1; k <= blocks; ++k) {
    if (k > 1) nextBlock();
    await waitBlocks(page, k);
    assert.equal(await data(page, '#frames'), String(128 * k));
  }
  await writer.done;
  assert.equal(await page.$eval('#state', (e) => e.dataset.state), 'live');

  // Its values are the file's: frames and the last sample of each channel
  // read here, the measures as nyx-export --measures writes them.
  const frames = fileFrames();
  assert.equal(frames.length, 128 * blocks);
  const last = frames[frames.length - 1];
  for (let c = 0; c < 6; ++c) assert.equal(await data(page, `#chan-${c}-last`), String(last[c]), `channel ${c}`);
  const csvPath = path.join(work, 'measures.csv');
  execFileSync(exportBin, ['--measures', capture, csvPath], { stdio: 'ignore' });
  const [header, ...rows] = readFileSync(csvPath, 'utf8').trim().split(/\r?\n/);
  assert.equal(rows.length, blocks);
  const cols = header.split(',');
  const row = rows[rows.length - 1].split(',');
  const csv = (name) => { const v = row[cols.indexOf(name)]; assert.notEqual(v, undefined, name); return v === '' ? null : Number(v); };
  // Equal as numbers: both sides print a double that reads back exactly.
  const same = async (sel, name) => {
    const got = await data(page, sel);
    assert.equal(got === '' ? null : Number(got), csv(name), `${sel} vs ${name}`);
  };
  await same('#heart', 'heart_rate');
  await same('#breath', 'breathing_rate');
  await same('#resist50', 'resist50');
  await same('#resist51', 'resist51');
  await same('#status', 'status');
  for (const b of ['delta', 'theta', 'alpha', 'beta']) {
    await same(`#band-${b}-abs`, b);
    await same(`#band-${b}-rel`, `${b}_rel`);
  }
  assert.equal(await data(page, '#status'), String(last[5]));
  assert.ok(csv('heart_rate') > 30, 'a heart rate was found in the simulated EKG');
  if (shot) await page.screenshot({ path: shot, fullPage: true });

  // 3. No block for more than 2 s: paused, and the figures say so.
  await waitState(page, 'paused');
  assert.ok(await page.$eval('body', (e) => e.classList.contains('stale')));

  // 4. A new recording (flag 1): the count starts again.
  await startWriter(['--seconds', '3', '--restart', '--from', '40']).done;
  await waitBlocks(page, 3);
  assert.equal(await data(page, '#frames'), String(3 * 128));
  const restarted = fileFrames();
  assert.equal(await data(page, '#chan-0-last'), String(restarted[restarted.length - 1][0]));

  // 5. Garbage after the last block: shown as far as sound, with a note.
  await startWriter(['--seconds', '1', '--from', '43', '--garbage', ' 12 x9 ']).done;
  await page.waitForFunction(() => document.getElementById('note').dataset.status === 'garbage', null, { timeout: kWait });
  assert.equal(await data(page, '#blocks'), '4');
  assert.ok(await page.$eval('#note', (e) => !e.hidden));

  // 6. The server goes away and comes back on its port: the page says it
  // lost the connection, then shows the file again.
  tolerateNetworkErrors = true;
  const port = view.port;
  await stopView(view);
  view = null;
  await waitState(page, 'lost');
  assert.match(await text(page, '#note'), /lost its connection/);
  await startWriter(['--seconds', '2', '--restart', '--from', '60']).done;
  view = await startView(port);
  await waitBlocks(page, 2);
  tolerateNetworkErrors = false;
  await page.waitForFunction(() => document.getElementById('state').dataset.state !== 'lost', null, { timeout: kWait });
  assert.equal(await data(page, '#frames'), String(2 * 128));

  // 7. Values that fit no frame of either edition: said so, nothing shown as frames.
  writeFileSync(capture, Array.from({ length: 28 }, (_, i) => ` ${i + 1} `).join(''));
  await page.waitForFunction(() => /neither|other/.test(document.getElementById('note').dataset.status), null, { timeout: kWait });
  assert.match(await text(page, '#note'), /neither edition|other edition/);
  assert.equal(await data(page, '#blocks'), '0');
  assert.equal(await data(page, '#heart'), '');

  // 8. Nothing but the page: every file it loaded came from the tool.
  const resources = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
  for (const r of resources) assert.ok(r.startsWith(view.url), r);

  assert.deepEqual(errors, [], 'console errors');
  console.log(`browser test: ${blocks} blocks followed, restart, garbage, server restart: passed`);
} finally {
  await browser.close();
  if (view) await stopView(view);
}
