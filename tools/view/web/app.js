// nyx-view's page: asks /api/state in a long poll (the server answers as
// soon as the file gained data, or after 20 s unchanged) and draws what it
// gets. Every figure is the server's (the measures library's); the page
// only formats and plots. Memory stays flat: the channel view keeps the
// last 10 s, the session trends at most kTrendPoints points each (older
// seconds are averaged in pairs when a trend is full).
'use strict';

const kRate = 128;
const kRecentFrames = 10 * kRate;
const kTrendPoints = 512;  // about one a pixel of a trend plot
const kChannels = [
  ['EEG', '--eeg'], ['EMG', '--emg'], ['EKG', '--ekg'], ['RESP', '--resp'], ['RESIST', '--resist'], ['Status', '--stat'],
];
const kBands = [['delta', '#a371f7'], ['theta', '#56d4dd'], ['alpha', '#7ee787'], ['beta', '#ffa657']];

const css = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
const $ = (id) => document.getElementById(id);

// The last kRecentFrames frames of the six channels.
class Recent {
  constructor() { this.reset(0); }
  reset(first) {
    this.next = first;  // index of the frame after the last one held
    this.ch = kChannels.map(() => []);
  }
  add(first, ch) {
    if (first !== this.next) this.reset(first);
    const n = ch[0].length;
    for (let c = 0; c < ch.length; ++c) {
      const a = this.ch[c];
      for (let i = 0; i < n; ++i) a.push(ch[c][i]);
      if (a.length > kRecentFrames) a.splice(0, a.length - kRecentFrames);
    }
    this.next = first + n;
  }
}

// One measure per second over the whole session, at most kTrendPoints
// points: each point is the mean of `bucket` seconds (nulls left out).
class Trend {
  constructor() { this.reset(); }
  reset() { this.x = []; this.y = []; this.bucket = 1; this.sum = 0; this.n = 0; this.count = 0; }
  add(v) {
    if (v !== null) { this.sum += v; this.n += 1; }
    this.count += 1;
    if (this.count % this.bucket !== 0) return;
    this.x.push(this.count - this.bucket);
    this.y.push(this.n ? this.sum / this.n : null);
    this.sum = 0; this.n = 0;
    if (this.x.length >= kTrendPoints) this.halve();
  }
  halve() {
    const x = [], y = [];
    for (let i = 0; i + 1 < this.x.length; i += 2) {
      const a = this.y[i], b = this.y[i + 1];
      x.push(this.x[i]);
      y.push(a === null ? b : b === null ? a : (a + b) / 2);
    }
    this.x = x; this.y = y; this.bucket *= 2;
  }
}

const view = {
  server: null, gen: 0, recording: 0, seconds: 0,
  recent: new Recent(),
  trends: {},
  plots: {},
  dbRange: [-30, 50],
  receivedAt: 0, idleMs: -1, live: false, connected: false, exists: false,
};
const kTrendNames = ['heart', 'breath', 'resist50', 'resist51', 'delta', 'theta', 'alpha', 'beta'];
for (const n of kTrendNames) view.trends[n] = new Trend();

function width(el) { return Math.max(200, el.clientWidth - 4); }

function makePlots() {
  const box = $('channels');
  view.plots.channels = kChannels.map(([name, color], c) => {
    const row = document.createElement('div');
    row.className = 'chan';
    row.innerHTML = `<div class="cname" style="color:${css(color)}">${name}` +
      `<div class="clast" id="chan-${c}-last" data-value="">—</div></div><div class="cplot"></div>`;
    box.appendChild(row);
    return new uPlot({
      width: width(box) - 70, height: c === 5 ? 70 : 96, legend: { show: false }, cursor: { show: false },
      scales: { x: { time: false } },
      axes: [{ show: c === 5, stroke: css('--dim'), grid: { stroke: css('--line') } },
             { stroke: css('--dim'), grid: { stroke: css('--line') }, size: 44 }],
      series: [{}, { stroke: css(color), width: 1.25, points: { show: false } }],
    }, [[], []], row.lastChild);
  });
  const axis = { stroke: css('--dim'), grid: { stroke: css('--line') } };
  const spectrumBox = $('spectrum');
  view.plots.spectrum = new uPlot({
    width: width(spectrumBox), height: 170, legend: { show: false }, cursor: { show: false },
    scales: { x: { time: false, range: [1, 64] },
              // A steady scale a practitioner can read at a glance, widened
              // in steps of 10 dB when a spectrum leaves it.
              y: { auto: false, range: () => view.dbRange } },
    axes: [{ ...axis, label: 'Hz', labelSize: 14 }, { ...axis, size: 44, label: 'dB', labelSize: 14 }],
    series: [{}, { stroke: css('--eeg'), fill: 'rgba(88,166,255,.15)', fillTo: () => view.dbRange[0], width: 1.5, points: { show: false } }],
  }, [[], []], spectrumBox);
  const trendPlot = (el, series, scales) => new uPlot({
    width: width($(el)), height: 170, cursor: { show: false }, legend: { live: false },
    scales: { x: { time: false }, ...scales },
    axes: [{ ...axis, values: (u, v) => v.map(clock) }, { ...axis, size: 44 }],
    series: [{ label: 'time' }, ...series.map(([label, stroke, scale]) => ({ label, stroke, width: 1.5, scale: scale || 'y', points: { show: false }, spanGaps: false }))],
  }, [[], ...series.map(() => [])], $(el));
  view.plots.bands = trendPlot('trend-bands', kBands.map(([n, c]) => [n, c]), { y: { range: [0, 100] } });
  view.plots.rates = trendPlot('trend-rates', [['heart', css('--ekg')], ['breath', css('--resp')]]);
  view.plots.resist = trendPlot('trend-resist', [['quantity 50', css('--resist')], ['quantity 51', '#f0883e']]);

  $('bands').innerHTML = kBands.map(([n, c]) => `<div class="band"><div class="rel" id="band-${n}-rel" data-value="">—</div>` +
    `<div class="bar"><div class="fill" id="band-${n}-bar" style="background:${c};height:0"></div></div>` +
    `<div class="name" style="color:${c}">${n}</div><div class="abs" id="band-${n}-abs" data-value="">—</div></div>`).join('');
  $('status').innerHTML = [0, 1, 2, 3, 4, 5, 6, 7].map((b) =>
    `<div class="bit" id="bit-${b}" title="status bit ${b}">${b === 7 ? 'bit 7 · 51' : 'bit ' + b}</div>`).join('');
}

function clock(s) {
  s = Math.round(s);
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, ss = s % 60;
  const two = (v) => String(v).padStart(2, '0');
  return h ? `${h}:${two(m)}:${two(ss)}` : `${m}:${two(ss)}`;
}

function fmt(v, digits) { return v === null || v === undefined ? '—' : v.toFixed(digits); }
function put(id, v, digits) {
  const el = $(id);
  el.dataset.value = v === null || v === undefined ? '' : String(v);
  el.textContent = fmt(v, digits);
}
function absText(v) { return v === null ? '—' : v >= 100 ? v.toFixed(0) : v.toPrecision(3); }

function resetData() {
  view.recent.reset(0);
  for (const n of kTrendNames) view.trends[n].reset();
  view.seconds = 0;
}

function addTrend(t) {
  const n = t.heart.length;
  for (let i = 0; i < n; ++i) {
    view.trends.heart.add(t.heart[i]);
    view.trends.breath.add(t.breath[i]);
    view.trends.resist50.add(t.resist50[i]);
    view.trends.resist51.add(t.resist51[i]);
    kBands.forEach(([b], k) => view.trends[b].add(t.rel[k][i] === null ? null : 100 * t.rel[k][i]));
  }
  view.seconds = t.from + n;
}

function drawTrends() {
  const T = view.trends;
  view.plots.bands.setData([T.delta.x, T.delta.y, T.theta.y, T.alpha.y, T.beta.y]);
  view.plots.rates.setData([T.heart.x, T.heart.y, T.breath.y]);
  view.plots.resist.setData([T.resist50.x, T.resist50.y, T.resist51.y]);
}

function drawChannels() {
  const r = view.recent, n = r.ch[0].length, first = r.next - n;
  const x = new Array(n);
  for (let i = 0; i < n; ++i) x[i] = (first + i) / kRate;
  view.plots.channels.forEach((p, c) => {
    p.setData([x, r.ch[c]]);
    put(`chan-${c}-last`, n ? r.ch[c][n - 1] : null, 0);
  });
}

function drawLast(last) {
  if (!last) {
    for (const id of ['heart', 'breath', 'resist50', 'resist51', 'alpha-share']) put(id, null, 1);
    for (const [b] of kBands) { put(`band-${b}-rel`, null, 1); put(`band-${b}-abs`, null, 1); $(`band-${b}-bar`).style.height = '0'; }
    view.plots.spectrum.setData([[], []]);
    for (let b = 0; b < 8; ++b) $(`bit-${b}`).className = 'bit';
    return;
  }
  put('heart', last.heart, 1);
  put('breath', last.breath, 1);
  put('resist50', last.resist50, 1);
  put('resist51', last.resist51, 1);
  const alpha = last.bandRel[2];
  put('alpha-share', alpha === null ? null : 100 * alpha, 1);
  kBands.forEach(([b], k) => {
    const rel = last.bandRel[k], abs = last.bandAbs[k];
    const relEl = $(`band-${b}-rel`);
    relEl.dataset.value = rel === null ? '' : String(rel);
    relEl.textContent = rel === null ? '—' : (100 * rel).toFixed(1) + '%';
    const absEl = $(`band-${b}-abs`);
    absEl.dataset.value = abs === null ? '' : String(abs);
    absEl.textContent = absText(abs) + ' counts²';
    $(`band-${b}-bar`).style.height = rel === null ? '0' : (100 * rel).toFixed(1) + '%';
  });
  const hz = last.spectrumDb.map((_, i) => i + 1);
  const db = last.spectrumDb.filter((v) => v !== null);
  view.dbRange = [Math.min(-30, Math.floor(Math.min(...db) / 10) * 10), Math.max(50, Math.ceil(Math.max(...db) / 10) * 10)];
  view.plots.spectrum.setData([hz, last.spectrumDb]);
  view.plots.spectrum.setScale('y', { min: view.dbRange[0], max: view.dbRange[1] });
  for (let b = 0; b < 8; ++b) {
    const on = (last.statusLast >> b) & 1, seen = (last.statusOr >> b) & 1;
    $(`bit-${b}`).className = 'bit' + (on ? ' on' : '') + (seen ? ' seen' : '');
  }
  $('status').dataset.value = String(last.statusLast);
}

// The pill and the note: what the figures are (live, paused, waiting, lost).
function drawState() {
  const pill = $('state');
  let state, text;
  const idle = view.idleMs < 0 ? -1 : view.idleMs + (performance.now() - view.receivedAt);
  if (!view.connected) { state = 'lost'; text = 'no connection'; }
  else if (!view.exists) { state = 'waiting'; text = 'waiting for file'; }
  else if (view.live && idle <= 2000) { state = 'live'; text = 'live'; }
  else if (view.seconds === 0 && idle < 0) { state = 'waiting'; text = 'waiting for data'; }
  else { state = 'paused'; text = idle >= 0 ? `paused ${Math.floor(idle / 1000)} s` : 'paused'; }
  pill.className = 'pill ' + state;
  pill.dataset.state = state;
  pill.textContent = text;
  document.body.classList.toggle('stale', state !== 'live');
}

function drawNote(s) {
  const note = $('note');
  let text = '', bad = false;
  if (!view.connected) text = 'The view has lost its connection to nyx-view; the figures are the last ones received. Trying again…';
  else if (!s.exists) text = `Waiting for ${s.path}: it does not exist yet (or cannot be read).`;
  else if (s.status === 'partial-frame') text = `The file ends inside a frame: shown up to the last whole frame. ${s.message}`;
  else if (s.status === 'other-edition') { text = `The file holds frames of the other edition (nyx-view --first-edition tells which): ${s.message}`; bad = true; }
  else if (s.status === 'neither-edition') { text = `The file fits neither edition's frames: ${s.message}`; bad = true; }
  else if (s.status !== 'ok' && s.status !== 'waiting') { text = `The file is shown only as far as it is sound: ${s.message || s.status}`; bad = true; }
  note.hidden = text === '';
  note.textContent = text;
  note.className = 'note' + (bad ? ' bad' : '');
  note.dataset.status = s.status || '';
}

let lastState = null;
function apply(s) {
  if (s.server !== view.server || s.recording !== view.recording) {
    const sameServer = s.server === view.server;
    view.server = s.server;
    view.recording = s.recording;
    resetData();
    // A new server run knows nothing of what was asked before: ask again from the start.
    if (!sameServer) { view.gen = 0; return; }
  }
  view.gen = s.gen;
  view.exists = s.exists;
  view.live = s.live;
  view.idleMs = s.idleMs;
  view.receivedAt = performance.now();
  if (s.trend.from !== view.seconds) {
    // Not the rows this page lacks (it asked before a change): ask for all.
    resetData();
    view.gen = 0;
    return;
  }
  addTrend(s.trend);
  view.recent.add(s.recent.first, s.recent.ch);
  lastState = s;
  put('blocks', s.seconds, 0);
  $('seconds').dataset.value = String(s.seconds);
  $('seconds').textContent = clock(s.seconds);
  put('frames', s.frames, 0);
  $('edition').textContent = s.edition || '—';
  $('path').textContent = s.path;
  drawChannels();
  drawTrends();
  drawLast(s.last);
  drawNote(s);
  drawState();
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function follow() {
  let backoff = 250;
  for (;;) {
    const q = `gen=${view.gen}&recording=${view.recording}&second=${view.seconds}&frame=${view.recent.next}`;
    try {
      const r = await fetch(`/api/state?${q}`, { cache: 'no-store' });
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      const s = await r.json();
      view.connected = true;
      backoff = 250;
      apply(s);
    } catch (e) {
      view.connected = false;
      drawState();
      if (lastState) drawNote(lastState); else drawNote({});
      await sleep(backoff);
      backoff = Math.min(2000, backoff * 2);
    }
  }
}

window.addEventListener('resize', () => {
  const box = $('channels');
  view.plots.channels.forEach((p) => p.setSize({ width: width(box) - 70, height: p.height }));
  view.plots.spectrum.setSize({ width: width($('spectrum')), height: 170 });
  for (const [k, el] of [['bands', 'trend-bands'], ['rates', 'trend-rates'], ['resist', 'trend-resist']])
    view.plots[k].setSize({ width: width($(el)), height: 170 });
});

makePlots();
drawState();
setInterval(drawState, 500);
follow();
