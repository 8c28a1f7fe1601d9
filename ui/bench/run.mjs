// UI benchmark: size of the built bundle and time to first render in
// Debian's Chromium. Run after `npm run build`; prints a Markdown report.
//
//   node bench/run.mjs [--runs N]
import { readdir, readFile, stat } from 'node:fs/promises';
import { extname, join, relative } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { DIST, installFakeBridge, openBrowser, serveDist, signedInCommands, signedOutCommands } from '../screens/harness.mjs';

const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 20;

async function* walk(dir) {
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* walk(path);
    else yield path;
  }
}

const KIND = { '.js': 'JS', '.css': 'CSS', '.woff2': 'fonts', '.woff': 'fonts', '.html': 'HTML' };

async function bundleSizes() {
  const kinds = new Map();
  const files = [];
  for await (const path of walk(DIST)) {
    const body = await readFile(path);
    const row = {
      file: relative(DIST, path),
      kind: KIND[extname(path)] ?? 'other',
      raw: (await stat(path)).size,
      gzip: gzipSync(body, { level: 9 }).length,
      brotli: brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    };
    files.push(row);
    const sum = kinds.get(row.kind) ?? { raw: 0, gzip: 0, brotli: 0, count: 0 };
    sum.raw += row.raw;
    sum.gzip += row.gzip;
    sum.brotli += row.brotli;
    sum.count += 1;
    kinds.set(row.kind, sum);
  }
  return { files, kinds };
}

// Runs in the page: notes when the first real screen (past the splash) appears.
function watchScreens() {
  const seen = () => {
    if (window.__screenAt) return;
    if (document.querySelector('[data-testid="auth-screen"], [data-testid="main-screen"]')) {
      window.__screenAt = performance.now();
    }
  };
  new MutationObserver(seen).observe(document, { subtree: true, childList: true });
}

async function measure(browser, url, commands) {
  const page = await browser.context.newPage();
  await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  await page.addInitScript(installFakeBridge, { label: 'main', commands });
  await page.addInitScript(watchScreens);
  await page.goto(url);
  await page.waitForFunction(() => window.__screenAt && performance.getEntriesByName('vellora:first-render').length > 0);
  const t = await page.evaluate(() => {
    const byName = (n) => performance.getEntriesByName(n)[0]?.startTime ?? NaN;
    const nav = performance.getEntriesByType('navigation')[0];
    return {
      domContentLoaded: nav.domContentLoadedEventEnd,
      scriptStart: byName('vellora:script-start'),
      firstRender: byName('vellora:first-render'),
      fcp: byName('first-contentful-paint'),
      screen: window.__screenAt,
    };
  });
  await page.close();
  return t;
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const kb = (n) => (n / 1024).toFixed(1);
const ms = (n) => n.toFixed(1);

const { files, kinds } = await bundleSizes();
const server = await serveDist();
const browser = await openBrowser();
const scenarios = [
  ['sign-in (nothing remembered)', signedOutCommands()],
  ['main screen (remembered session)', signedInCommands()],
];
const timings = [];
try {
  await measure(browser, server.url, scenarios[0][1]); // warm-up: disk cache and compiled code
  for (const [name, commands] of scenarios) {
    const samples = [];
    for (let i = 0; i < RUNS; i++) samples.push(await measure(browser, server.url, commands));
    timings.push([name, samples]);
  }
} finally {
  await browser.close();
  await server.close();
}

const out = [];
out.push(`Measured ${new Date().toISOString().slice(0, 10)} on ${process.platform}/${process.arch}, Node ${process.version}, ${RUNS} page loads per scenario.`);
out.push('', '### Bundle (ui/dist)', '', '| kind | files | raw KiB | gzip KiB | brotli KiB |', '|---|---:|---:|---:|---:|');
let total = { raw: 0, gzip: 0, brotli: 0, count: 0 };
for (const kind of ['JS', 'CSS', 'fonts', 'HTML', 'other']) {
  const s = kinds.get(kind);
  if (!s) continue;
  out.push(`| ${kind} | ${s.count} | ${kb(s.raw)} | ${kb(s.gzip)} | ${kb(s.brotli)} |`);
  total = { raw: total.raw + s.raw, gzip: total.gzip + s.gzip, brotli: total.brotli + s.brotli, count: total.count + s.count };
}
out.push(`| **total** | ${total.count} | ${kb(total.raw)} | ${kb(total.gzip)} | ${kb(total.brotli)} |`);
out.push('', '<details><summary>files</summary>', '', '| file | raw B | gzip B |', '|---|---:|---:|');
for (const f of files.sort((a, b) => b.raw - a.raw)) out.push(`| ${f.file} | ${f.raw} | ${f.gzip} |`);
out.push('', '</details>');
out.push('', '### Time to first render (Chromium, headless, 1080x680, served from 127.0.0.1)', '');
out.push('| scenario | metric | median ms | p90 ms | min ms |', '|---|---|---:|---:|---:|');
const metrics = [
  ['script start', 'scriptStart'],
  ['first render (first frame after mount)', 'firstRender'],
  ['first contentful paint', 'fcp'],
  ['screen after boot in the DOM', 'screen'],
];
for (const [name, samples] of timings) {
  for (const [label, key] of metrics) {
    const xs = samples.map((s) => s[key]).filter(Number.isFinite);
    if (xs.length === 0) continue;
    out.push(`| ${name} | ${label} | ${ms(quantile(xs, 0.5))} | ${ms(quantile(xs, 0.9))} | ${ms(Math.min(...xs))} |`);
  }
}
console.log(out.join('\n'));
