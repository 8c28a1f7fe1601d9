// Shared pieces of the screen tests: a static server for the built bundle,
// Debian's Chromium driven by playwright-core, and a scripted stand-in for
// the desktop program's page bridge.
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { after, before } from 'node:test';

const here = fileURLToPath(new URL('.', import.meta.url));
export const UI_ROOT = resolve(here, '..');
// VELLORA_UI_DIST runs the suite against another build, for example an older one.
export const DIST = process.env.VELLORA_UI_DIST ? resolve(process.env.VELLORA_UI_DIST) : join(UI_ROOT, 'dist');
export const OUTPUT = join(UI_ROOT, 'test-output');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
};

/** Serves dist/ on 127.0.0.1 at an ephemeral port. */
// Registers suite hooks that serve the built bundle and start one browser
// window of the given size for the whole file; the returned object's
// `browser` and `url` are filled in once the hooks have run.
export function useBrowser(size) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serveDist();
    env.browser = await openBrowser(size);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return {
    get browser() { return env.browser; },
    get url() { return env.server.url; },
  };
}

export async function serveDist(root = DIST) {
  await readFile(join(root, 'index.html')).catch(() => {
    throw new Error(`${root}/index.html is missing: run "npm run build" first`);
  });
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** A browser with a fresh profile directory that is removed on close. */
export async function openBrowser({ width = 1080, height = 680 } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'vellora-ui-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width, height },
    locale: 'ru-RU',
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Runs in the page before its scripts: installs window.__vellora answering
 * from `config.commands`. A command's entry is one step or a list of steps
 * used in turn (the last one repeats). A step is
 *   { result }            resolve with the value,
 *   { error, kind }       reject with an Error carrying the core's text and
 *                         its kind (none given: the page reads "internal"),
 *   { delay }             wait first (ms),
 *   { events: [{ at, event, payload }] }  emit events while the call runs,
 *   { until: 'other_command' }  wait until the page calls that command (as a
 *                         running install waits for "cancel_launch").
 * With `config.trackProgress` the progress commands read and clear the last
 * emitted progress record, as the core's progress store does.
 * Unknown commands answer null. Everything the page does is recorded on
 * window.__fake for the test to read.
 */
export function installFakeBridge(config) {
  const listeners = new Map();
  const counters = new Map();
  const fake = {
    calls: [],
    emitted: [],
    opened: [],
    consoleShown: 0,
    lastProgress: null,
    emit(event, payload) {
      if (event === 'launcher://progress' || event === 'launcher-progress') fake.lastProgress = payload;
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
  };
  const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
  const waiting = new Map();
  const called = (command) => new Promise((ok) => {
    if (!waiting.has(command)) waiting.set(command, []);
    waiting.get(command).push(ok);
  });
  const step = (command) => {
    const entry = config.commands[command];
    if (!Array.isArray(entry)) return entry ?? { result: null };
    const n = counters.get(command) ?? 0;
    counters.set(command, n + 1);
    return entry[Math.min(n, entry.length - 1)];
  };
  window.__fake = fake;
  window.__vellora = {
    label: config.label ?? 'main',
    async invoke(command, args) {
      fake.calls.push({ command, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      for (const wake of waiting.get(command) ?? []) wake();
      waiting.delete(command);
      // Like the core, remember the last progress record for polling.
      if (config.trackProgress && command === 'get_launcher_progress') return fake.lastProgress ?? null;
      if (config.trackProgress && command === 'clear_launcher_progress') {
        fake.lastProgress = null;
        return null;
      }
      const s = step(command);
      for (const e of s.events ?? []) setTimeout(() => fake.emit(e.event, e.payload), e.at ?? 0);
      if (s.until) await called(s.until);
      if (s.delay) await sleep(s.delay);
      if (s.error !== undefined) throw Object.assign(new Error(s.error), s.kind ? { kind: s.kind } : {});
      return s.result === undefined ? null : JSON.parse(JSON.stringify(s.result));
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emitTo(label, event, payload) {
      fake.emitted.push({ label, event, payload: JSON.parse(JSON.stringify(payload)) });
    },
    async showDebugConsole() {
      fake.consoleShown += 1;
    },
    openUrl(url) {
      fake.opened.push(url);
    },
  };
}

/**
 * Opens the bundle in a new page with the scripted bridge. `headers` are
 * added to the entry page's answer (a content security policy, say).
 */
export async function openApp(browser, baseUrl, config, { headers } = {}) {
  const page = await browser.context.newPage();
  // Only the local server exists here; anything else (avatars, images) fails fast.
  await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  if (headers) {
    await page.route(baseUrl, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), ...headers } });
    });
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(installFakeBridge, { label: 'main', ...config });
  await page.goto(baseUrl);
  page.pageErrors = errors;
  return page;
}

export async function screenshot(page, name) {
  await mkdir(OUTPUT, { recursive: true });
  await page.screenshot({ path: join(OUTPUT, `${name}.png`) });
}

export const calls = (page) => page.evaluate(() => window.__fake.calls);
export const commandNames = async (page) => (await calls(page)).map((c) => c.command);

// ---- catalogue fixtures shared by the tests ----

export const SETTINGS = {
  language: 'ru',
  gameDirectory: 'C:\\Users\\player\\.vellora',
  javaPath: 'javaw.exe',
  ramMb: 4096,
  autoRam: false,
  theme: 'vellora-dark',
  hideLauncherOnGameStart: true,
  closeToTray: true,
  debugConsoleEnabled: false,
  discordPresence: true,
  joinOnStartOff: [],
  uiScale: 100,
  downloadSpeedLimit: null,
};

export const SESSION = { accessToken: 'access', refreshToken: null, expiresAtUnix: 4102444800, login: 'steve' };
export const PROFILE = { id: 7, uuid: null, nickname: 'Steve', email: 'steve@vellora.example', roleName: 'Игрок', money: 12.5, donateRoles: [] };

export const ASSEMBLIES = [
  {
    name: 'magic-tech',
    serverName: 'Magic Tech',
    description: 'Магия и технологии. Квесты! Торговля • Подземелья',
    minecraftVersion: '1.20.1',
    loader: 'forge',
    onlineHost: 'mc.vellora.example',
    onlinePort: '25565',
    online: true,
    playersOnline: 12,
    playersMax: 100,
  },
  { name: 'cobblemon', serverName: 'Cobblemon', onlineHost: 'mc.vellora.example', onlinePort: '25566', online: false },
  { name: 'vanilla', serverName: 'Vanilla+', onlineHost: '', onlinePort: '' },
];

export const NEWS = [{ id: 42, title: 'Сезон 3 открыт', summary: 'Новые миры и квесты уже ждут.', images: null }];

/** Commands for a machine that remembers nothing. */
export function signedOutCommands(settings = SETTINGS) {
  return {
    restore_session: { result: { session: null, profile: null } },
    load_settings: { result: settings },
    fetch_news: { result: NEWS },
    fetch_assemblies: { result: ASSEMBLIES },
    get_system_memory_mb: { result: 8192 },
    get_app_version: { result: '1.4.2' },
  };
}

/** Commands for a machine with a remembered session. */
export function signedInCommands(settings = SETTINGS) {
  return { ...signedOutCommands(settings), restore_session: { result: { session: SESSION, profile: PROFILE } } };
}

/**
 * Controls whose centre is taken by a toast: a press there would land on the
 * toast instead of the control.
 */
export function coveredControls(page) {
  return page.evaluate(() => {
    const covered = [];
    for (const el of document.querySelectorAll('button, a, input, [role="tab"]')) {
      if (el.closest('.toast')) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
      const hit = document.elementFromPoint(x, y);
      if (hit && hit.closest('.toast')) covered.push((el.innerText || el.getAttribute('aria-label') || el.tagName).trim());
    }
    return covered;
  });
}

/** Whether a press at the centre of `locator` reaches it (on screen, nothing over it). */
export function reachable(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
    const hit = document.elementFromPoint(x, y);
    return hit !== null && (hit === el || el.contains(hit));
  });
}

export const progress = (stage, percent, detail, extra = {}) => ({ stage, percent, detail, speed: null, ...extra });

export const UPDATE = {
  currentVersion: '1.4.2', version: '1.5.0', body: 'Быстрее загрузка', dateUnix: null,
  target: 'windows-x86_64', downloadUrl: 'https://vellora.example/u.msi', mandatory: true,
};

const AXE_SOURCE = readFile(join(UI_ROOT, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

/**
 * Runs axe-core over the page as it stands and returns one line per broken
 * rule: its id, the offending elements and the help text.
 */
export async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: await AXE_SOURCE });
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => ({ id: v.id, help: v.help, targets: v.nodes.map((n) => n.target.join(' ')) })));
  return violations.map((v) => `${v.id}: ${v.help} [${v.targets.join(', ')}]`);
}

/**
 * Text on the page whose colour stands out too little from what is painted
 * behind it, measured on the rendered pixels rather than on declared colours,
 * so that artwork, gradients and translucent layers count. The page is
 * screenshot with every text colour made transparent (shadows and scrims
 * stay); behind each visible text run, the pixels' contrast ratios with the
 * text colour (its alpha blended over each pixel) are taken and the 2nd
 * percentile must reach 4.5:1, or 3:1 for large text (24 px, or 18.66 px
 * bold). Disabled controls, the logotype and hidden text are left out.
 * Returns one line per failing run.
 */
export async function lowContrastText(page) {
  const runs = await page.evaluate(() => {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.trim();
      const el = node.parentElement;
      // The word mark is a logotype, which needs no contrast; disabled controls need none either.
      if (!text || !el || el.closest('.logo, :disabled, [aria-disabled="true"], .sr-only')) continue;
      const style = getComputedStyle(el);
      if (style.visibility !== 'visible') continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const r = range.getBoundingClientRect();
      const left = Math.max(0, Math.floor(r.left));
      const top = Math.max(0, Math.floor(r.top));
      const right = Math.min(innerWidth, Math.ceil(r.right));
      const bottom = Math.min(innerHeight, Math.ceil(r.bottom));
      if (right - left < 2 || bottom - top < 2) continue;
      // Clipped away by an ancestor (an overflowing list, a closed panel)?
      const probe = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
      if (!probe || !(probe === el || el.contains(probe) || probe.contains(el))) continue;
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      found.push({ text: text.slice(0, 40), color: style.color, large, rect: { left, top, right, bottom } });
    }
    const hide = document.createElement('style');
    hide.id = 'contrast-probe';
    hide.textContent = '* { color: transparent !important; caret-color: transparent !important; transition: none !important; }';
    document.head.append(hide);
    return found;
  });
  const shot = await page.screenshot({ animations: 'disabled' });
  return page.evaluate(async ({ runs, png }) => {
    document.getElementById('contrast-probe').remove();
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const parse = (css) => {
      const m = css.match(/rgba?\(([^)]+)\)/);
      const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return { r, g, b, a };
    };
    const channel = (v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    const luminance = (r, g, b) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const failing = [];
    for (const run of runs) {
      const fg = parse(run.color);
      const ratios = [];
      for (let y = run.rect.top; y < run.rect.bottom; y++) {
        for (let x = run.rect.left; x < run.rect.right; x++) {
          const i = (y * canvas.width + x) * 4;
          const [br, bg, bb] = [pixels[i], pixels[i + 1], pixels[i + 2]];
          const mix = (f, b) => f * fg.a + b * (1 - fg.a);
          const lf = luminance(mix(fg.r, br), mix(fg.g, bg), mix(fg.b, bb));
          const lb = luminance(br, bg, bb);
          ratios.push((Math.max(lf, lb) + 0.05) / (Math.min(lf, lb) + 0.05));
        }
      }
      ratios.sort((a, b) => a - b);
      const ratio = ratios[Math.floor(ratios.length * 0.02)];
      const needed = run.large ? 3 : 4.5;
      if (ratio < needed) failing.push(`"${run.text}" ${ratio.toFixed(2)}:1 (needs ${needed}:1, ${run.color})`);
    }
    return failing;
  }, { runs, png: shot.toString('base64') });
}

/** Switches the sign-in page to the registration form. */
export async function showRegister(page) {
  await page.locator('.mode-switch button').nth(1).click();
  await page.getByTestId('register-form').waitFor();
}

/** Signs in as steve in whatever language; returns the submit button that was pressed. */
export async function submitSignIn(page) {
  await page.locator('input[name="login"]').fill('steve');
  await page.locator('input[name="password"]').fill('hunter2');
  const submit = page.getByTestId('login-form').locator('button[type="submit"]');
  await submit.click();
  return submit;
}
