// nyx-view's benchmarks, each side by side with its reference in one run:
//
//   follow  CPU of nyx-view (and one open page in headless Chromium)
//           following a live recording, beside the CPU of the recording
//           host itself (nyx-stage with NyxScript2.so reading nyx-sim on a
//           pseudo-terminal), per second of signal; ratio view / host.
//   open    a 4-hour capture file: time from starting nyx-view until the
//           page shows the whole session's trends, the tool's peak memory.
//   latency a block from the moment its append is closed (the writer says
//           so on its output) until the page shows it, at the default
//           look at the file every 200 ms; 30 blocks.
//   hour    an hour of live updates at 100x (3600 blocks, one per update):
//           the page's JS heap and DOM nodes after garbage collection,
//           at the start and every 600 blocks.
//
//   node bench/view/view_bench.mjs [BUILD_DIR] [--runs N] [--only follow|open|latency|hour]
//
// BUILD_DIR is the native build (default build/native). Times are wall
// clock on a shared machine: the spread over runs is printed beside each.
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tools/view/package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
const build = path.resolve(args[0] && !args[0].startsWith('--') ? args[0] : 'build/native');
const runs = Number(opt('--runs', '3'));
const only = opt('--only', '');
const bin = (n) => path.join(build, 'bin', n);
const writer = path.join(build, 'tests', 'view_capture_writer');
const work = mkdtempSync(path.join(os.tmpdir(), 'nyx-view-bench-'));

// CPU time of a running process in s, to the nanosecond: the scheduler's
// run time of each of its threads (/proc/PID/task/TID/schedstat, field 1),
// not the 10 ms ticks of /proc/PID/stat.
function cpuSeconds(pid) {
  let ns = 0;
  for (const tid of readdirSync(`/proc/${pid}/task`)) ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
  return ns / 1e9;
}
function peakRssMb(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
  return Number(m[1]) / 1024;
}
function startView(file, extra = []) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const p = spawn(bin('nyx-view'), [file, '--port', '0', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    p.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (http:\/\/\S+)/);
      if (m) resolve({ proc: p, url: m[1], t0 });
    });
    p.on('exit', (c) => reject(new Error(`nyx-view exited ${c}`)));
  });
}
const stop = (p) => new Promise((r) => { if (p.exitCode !== null) return r(); p.on('exit', r); p.kill('SIGTERM'); });
const waitBlocks = (page, n, timeout = 600000) =>
  page.waitForFunction((k) => Number(document.getElementById('blocks').dataset.value) >= k, n, { timeout, polling: 20 });
function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
}
const f = (x, d = 2) => x.toFixed(d);

const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: process.getuid() === 0 ? ['--no-sandbox', '--js-flags=--expose-gc'] : ['--js-flags=--expose-gc'],
});

async function follow() {
  const seconds = 20;
  const ratios = [], hostPer = [], viewPer = [];
  for (let r = 0; r < runs; ++r) {
    const dir = mkdtempSync(path.join(work, 'follow-'));
    const link = path.join(dir, 'com1');
    const sim = spawn(bin('nyx-sim'), ['--link', link], { stdio: ['ignore', 'pipe', 'inherit'] });
    await new Promise((res) => sim.stdout.once('data', res));
    const capture = path.join(dir, 'NyxData.txt');
    const view = await startView(capture);
    const page = await browser.newPage();
    await page.goto(view.url);
    const script = path.join(dir, 'rec.ls');
    writeFileSync(script, [
      'x = new(xtra "NyxScript2")', 'put OpenNyxConnection(x, "COM1", 8192)', 'put SetupNyxConnection(x, 9600, 8, 0, 0)',
      'repeat while GetBufferCount(x) < 28', 'end repeat', 'put NyxSynchronize(x)',
      `repeat with b = 1 to ${seconds}`, '  if b = 1 then', '    put RecordNyxSample(x, 1, 1)', '  else',
      '    put RecordNyxSample(x, 1, 0)', '  end if', 'end repeat',
      'repeat while not fileExists("go")', '  sleep(20)', 'end repeat', 'put CloseNyxConnection(x)', ''].join('\n'));
    const viewCpu0 = cpuSeconds(view.proc.pid);
    const host = spawn(bin('nyx-stage'), ['rec.ls'], { cwd: dir, env: { ...process.env, NYX_COM1: link }, stdio: ['ignore', 'ignore', 'inherit'] });
    const hostDone = new Promise((res) => host.on('exit', res));
    await waitBlocks(page, seconds, 120000);
    const hostCpu = cpuSeconds(host.pid);
    const viewCpu = cpuSeconds(view.proc.pid) - viewCpu0;
    writeFileSync(path.join(dir, 'go'), '');
    await hostDone;
    await page.close();
    await stop(view.proc);
    await stop(sim);
    hostPer.push(1000 * hostCpu / seconds);
    viewPer.push(1000 * viewCpu / seconds);
    ratios.push(viewCpu / hostCpu);
  }
  const h = stats(hostPer), v = stats(viewPer), q = stats(ratios);
  console.log(`follow: ${seconds} s of signal, ${runs} runs; CPU ms per second of signal (min / median / max)`);
  console.log(`  host nyx-stage + NyxScript2.so   ${f(h.min)} / ${f(h.median)} / ${f(h.max)}`);
  console.log(`  nyx-view with one page           ${f(v.min)} / ${f(v.median)} / ${f(v.max)}`);
  console.log(`  ratio view / host                ${f(q.min)} / ${f(q.median)} / ${f(q.max)}   (target <= 2)`);
}

async function open() {
  const hours = 4, seconds = hours * 3600;
  const capture = path.join(work, 'four-hours.txt');
  execFileSync(writer, [capture, '--seconds', String(seconds), '--restart'], { stdio: 'ignore' });
  const mb = statSync(capture).size / 1e6;
  const times = [], rss = [];
  for (let r = 0; r < runs; ++r) {
    const page = await browser.newPage();
    const view = await startView(capture);
    await page.goto(view.url);
    await waitBlocks(page, seconds, 60000);
    times.push((performance.now() - view.t0) / 1000);
    rss.push(peakRssMb(view.proc.pid));
    await page.close();
    await stop(view.proc);
  }
  const t = stats(times), m = stats(rss);
  console.log(`open: a ${hours}-hour capture file (${f(mb, 1)} MB, ${seconds} blocks), ${runs} runs (min / median / max)`);
  console.log(`  start of nyx-view to the page showing all trends   ${f(t.min)} / ${f(t.median)} / ${f(t.max)} s   (target < 1 s)`);
  console.log(`  nyx-view peak memory (VmHWM)                      ${f(m.min, 1)} / ${f(m.median, 1)} / ${f(m.max, 1)} MB   (target < 100 MB)`);
}

async function latency() {
  const capture = path.join(work, 'latency.txt');
  rmSync(capture, { force: true });
  const view = await startView(capture);
  const page = await browser.newPage();
  await page.goto(view.url);
  const go = path.join(work, 'latency-go');
  rmSync(go, { force: true });
  const n = 30;
  const w = spawn(writer, [capture, '--seconds', String(n), '--restart', '--go-file', go], { stdio: ['ignore', 'pipe', 'inherit'] });
  const appended = [];
  let buf = '';
  w.stdout.on('data', (d) => {
    buf += d;
    for (let i; (i = buf.indexOf('\n')) >= 0; buf = buf.slice(i + 1)) appended.push(performance.now());
  });
  const ms = [];
  for (let k = 1; k <= n; ++k) {
    if (k > 1) writeFileSync(go, '');
    await waitBlocks(page, k, 30000);
    ms.push(performance.now() - appended[k - 1]);
  }
  const t = stats(ms);
  console.log(`latency: ${n} blocks, append closed to block on the page (min / median / max)`);
  console.log(`  ${f(t.min, 0)} / ${f(t.median, 0)} / ${f(t.max, 0)} ms   (target < 1000 ms; the file is read every 200 ms)`);
  await page.close();
  await stop(view.proc);
}

async function hour() {
  const capture = path.join(work, 'hour.txt');
  rmSync(capture, { force: true });
  const view = await startView(capture, ['--poll-ms', '10']);
  const page = await browser.newPage();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(view.url);
  const go = path.join(work, 'hour-go');
  rmSync(go, { force: true });
  const w = spawn(writer, [capture, '--seconds', '3600', '--restart', '--go-file', go], { stdio: 'ignore' });
  const written = new Promise((res) => w.on('exit', res));
  const sample = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const m = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((x) => [x.name, x.value]));
    return { heap: m.JSHeapUsedSize / 1e6, nodes: m.Nodes, listeners: m.JSEventListeners };
  };
  const rows = [];
  for (let k = 1; k <= 3600; ++k) {
    if (k > 1) writeFileSync(go, '');
    await waitBlocks(page, k, 30000);  // one block per update, as live
    if (k === 60 || k % 600 === 0) rows.push([k, await sample()]);
  }
  await written;
  console.log('hour: 3600 blocks, the page updated after each (blocks: JS heap MB after GC, DOM nodes, listeners)');
  for (const [k, s] of rows) console.log(`  ${String(k).padStart(5)}: ${f(s.heap)} MB, ${s.nodes} nodes, ${s.listeners} listeners`);
  const first = rows[0][1], last = rows[rows.length - 1][1];
  console.log(`  growth from block 60 to 3600: ${f(last.heap - first.heap)} MB heap, ${last.nodes - first.nodes} nodes`);
  await page.close();
  await stop(view.proc);
}

try {
  if (!only || only === 'follow') await follow();
  if (!only || only === 'open') await open();
  if (!only || only === 'latency') await latency();
  if (!only || only === 'hour') await hour();
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
