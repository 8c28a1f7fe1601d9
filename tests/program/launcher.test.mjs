// The whole desktop program, as a player uses it: under a virtual X server,
// against the local demo network, once under each desktop shell: the GTK
// shell driven through WebKitWebDriver, the browser shell (Debian's
// chromium) driven over the DevTools protocol through the port its test
// hook opens, with the same page calls (cdp.mjs). A refused sign-in's
// notice copies its details to the X clipboard; then sign in
// with the two-factor account, pick a server, press Play, watch the progress
// card, see the game window replace the launcher, close the game and see the
// launcher come back. A screenshot of each step is kept in
// build/test-output/program/<shell>/. VELLORA_PROGRAM_SHELLS=gtk (or
// browser) runs one of them.
//
// Before the real Play, a first Play is cancelled during its downloads (the
// demo network serves its first files slowly for that): the install stops,
// and no half-written file stays behind. Under the browser shell, which runs
// as the player starts it (on a private session bus), a second start given
// a vellora://play link hands it to the first, which selects that server.
//
// Binaries (defaults: the release build of this checkout):
//   VELLORA_LAUNCHER      build/release/src/app/vellora-launcher
//   VELLORA_DEMO_NETWORK  build/release/tools/demo_network/vellora-demo-network
//   VELLORA_DEMO_DATA     build/demo/data (made by scripts/demo-setup.sh)
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import WebDriver from 'webdriver';
import { Cdp, PageClient } from './cdp.mjs';
import {
  Child,
  commandLine,
  descendants,
  freePort,
  GiveUp,
  isAlive,
  listWindows,
  readClipboard,
  screenshotRoot,
  stopPids,
  startXvfb,
  waitFor,
  windowState,
  within,
} from './support.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const launcherPath = process.env.VELLORA_LAUNCHER || join(repo, 'build/release/src/app/vellora-launcher');
const demoNetworkPath =
  process.env.VELLORA_DEMO_NETWORK || join(repo, 'build/release/tools/demo_network/vellora-demo-network');
const demoData = process.env.VELLORA_DEMO_DATA || join(repo, 'build/demo/data');
const outputRoot = join(repo, 'build/test-output/program');
const shells = (process.env.VELLORA_PROGRAM_SHELLS || 'gtk,browser').split(',').map((name) => name.trim());

const LAUNCHER_TITLE = 'Vellora Launcher';
const ACCOUNT = { login: 'secure', password: 'secure12345', player: 'SecurePlayer' };
const SERVER = { name: 'Vellora Magic', folder: 'magic' };
const GAME_TITLE = `${ACCOUNT.player} — ${SERVER.folder}`;

// Generous: the first launch downloads and unpacks a whole Java runtime on a
// machine whose two cores are shared.
const TIMEOUTS = {
  boot: 90_000,
  step: 60_000,
  gameWindow: 600_000,
  launcherBack: 120_000,
  // A whole step, whatever it waits on; the game's step waits longer.
  wholeStep: 300_000,
  // Each piece of the cleanup after the steps.
  cleanup: 20_000,
};

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const SLOW_FILES = 4;

/** Files below `root` whose name ends in `suffix`, as paths. */
function filesEndingWith(root, suffix) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const stat = statSync(path, { throwIfNoEntry: false });
      if (stat?.isDirectory()) walk(path);
      else if (name.endsWith(suffix)) found.push(path);
    }
  };
  if (existsSync(root)) walk(root);
  return found;
}

const missing = [
  [launcherPath, 'the desktop program (VELLORA_LAUNCHER)'],
  [demoNetworkPath, 'the demo network (VELLORA_DEMO_NETWORK)'],
  [join(demoData, 'files'), 'the demo files (VELLORA_DEMO_DATA; run scripts/demo-setup.sh)'],
]
  .filter(([path]) => !existsSync(path))
  .map(([path, what]) => `${what} is missing at ${path}`);

// What differs between the shells: how the page is reached, where it lives,
// how a hidden launcher window shows, and how the session ends.
const SHELLS = {
  gtk: {
    appUrl: 'vellora://app/index.html',
    // Unmapped by the shell.
    hidden: async ({ display }) => (await windowState(display, LAUNCHER_TITLE))?.state !== 'IsViewable',
    shown: async ({ display }) => (await windowState(display, LAUNCHER_TITLE))?.state === 'IsViewable',
  },
  browser: {
    appUrl: 'https://app.vellora.invalid/index.html',
    // The browser has no hidden window: the launcher minimises it.
    hidden: async ({ cdp, target }) => (await cdp.windowState(target)) === 'minimized',
    shown: async ({ display, cdp, target }) =>
      (await cdp.windowState(target)) === 'normal' && (await windowState(display, LAUNCHER_TITLE))?.state === 'IsViewable',
  },
};

for (const shellName of shells) {
  const shell = SHELLS[shellName];
  if (!shell) throw new Error(`unknown shell ${shellName} in VELLORA_PROGRAM_SHELLS`);
  const APP_URL = shell.appUrl;
  const outputDir = join(outputRoot, shellName);

  describe(`the launcher plays a game end to end (${shellName} shell)`, () => {
    let work;
    let xvfb;
    let display;
    let network;
    let driver;
    let client;
    let launcher = null; // the browser shell's program, started by the test
    let windowManager = null;
    let cdp = null;
    let target = null;
    let launcherPid = null;
    let launcherEnv = null; // the browser shell's program's environment and folder
    let launcherCwd = null;
    let bus = null;
    let failed = false;
    let shot = 0;

    const latestCode = () => {
      const codes = [...network.output.matchAll(/two-factor code for secure: (\d{6})/g)];
      return codes.length ? codes[codes.length - 1][1] : null;
    };

    // ---- page helpers ---------------------------------------------------------------

    const find = async (selector) => {
      const found = await client.findElements('css selector', selector);
      return found.length ? found[0][ELEMENT] : null;
    };
    const visible = async (selector) => {
      const id = await find(selector);
      return id && (await client.isElementDisplayed(id)) ? id : null;
    };
    const waitVisible = (selector, timeoutMs = TIMEOUTS.step) =>
      waitFor(`${selector} on the page`, () => visible(selector), { timeoutMs });
    // Cards show the server's name in capitals.
    const serverCard = (name) =>
      waitFor(`the ${name} card`, async () => {
        for (const found of await client.findElements('css selector', '[data-testid="server-card"]')) {
          const text = await client.getElementText(found[ELEMENT]);
          if (text.toUpperCase().includes(name.toUpperCase())) return found[ELEMENT];
        }
        return null;
      });
    const selectServer = async (name) => {
      const card = await serverCard(name);
      await client.elementClick(card);
      await waitFor(`${name} selected`, async () => {
        const panel = await visible('[data-testid="selected-panel"]');
        return panel && (await client.getElementAttribute(panel, 'aria-label')) === name;
      });
      return card;
    };
    const pageState = () =>
      client.executeScript(
        `return { url: location.href, testids: [...document.querySelectorAll('[data-testid]')]
            .map((e) => e.getAttribute('data-testid')), text: document.body ? document.body.innerText.slice(0, 400) : '' };`,
        [],
      );

    // Pictures of a page still in a transition show half-drawn cards.
    const settle = () =>
      waitFor(
        'the page to stop animating',
        () =>
          client.executeScript(
            `return document.getAnimations().every((a) => a.playState !== 'running'
                || a.effect?.getComputedTiming().iterations === Infinity);`,
            [],
          ),
        { timeoutMs: 5_000, intervalMs: 100 },
      ).catch(() => undefined);

    // The driver's screenshot is the last frame drawn: let the page draw the
    // latest changes first.
    const drawn = () =>
      client
        .executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
          [],
        )
        .catch(() => undefined);

    // WebKit's screenshot waits for the view's next paint, and without a GPU
    // the launcher draws its pages without compositing: an idle page then
    // never paints again and the screenshot never answers. One pixel in the
    // corner keeps changing, nearly invisibly, until the picture is taken.
    const keepPainting = () =>
      client
        .executeScript(
          `const dot = document.createElement('div');
           dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
           document.documentElement.appendChild(dot);
           let turn = 0;
           const timer = setInterval(() => { dot.style.background = turn++ % 2 ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.02)'; }, 16);
           window.__velloraShotDone = () => { clearInterval(timer); dot.remove(); };`,
          [],
        )
        .catch(() => undefined);
    const stopPainting = () =>
      client.executeScript('window.__velloraShotDone?.(); delete window.__velloraShotDone;', []).catch(() => undefined);

    const pageShot = async (name) => {
      await settle();
      await drawn();
      shot += 1;
      const file = join(outputDir, `${String(shot).padStart(2, '0')}-${name}.png`);
      if (shellName === 'gtk') await keepPainting();
      try {
        writeFileSync(file, Buffer.from(await client.takeScreenshot(), 'base64'));
      } finally {
        if (shellName === 'gtk') await stopPainting();
      }
      return file;
    };
    const screenShot = async (name) => {
      shot += 1;
      const file = join(outputDir, `${String(shot).padStart(2, '0')}-${name}.png`);
      await screenshotRoot(display, file);
      return file;
    };

    // Each step needs the ones before it: after a failure the rest are skipped.
    // A step that does not end within `limitMs` fails like any other.
    const step = (name, body, limitMs = TIMEOUTS.wholeStep) =>
      it(name, async (t) => {
        if (failed) return t.skip('an earlier step failed');
        try {
          await within(limitMs, Promise.resolve().then(() => body(t)), `the step "${name}"`);
        } catch (error) {
          failed = true;
          // What the page and the screen showed, for whoever reads the failure.
          try {
            if (display) await within(TIMEOUTS.cleanup, screenShot('failure-screen'), 'the failure screenshot');
            if (client) t.diagnostic(`page: ${JSON.stringify(await within(TIMEOUTS.cleanup, pageState(), 'the page state'))}`);
          } catch {
            // The failure itself matters more than its picture.
          }
          throw error;
        }
      });

    before(async () => {
      // A missing build is a failure, not a pass by omission.
      if (missing.length) throw new Error(missing.join('; '));
      mkdirSync(outputDir, { recursive: true });
      for (const old of readdirSync(outputDir)) rmSync(join(outputDir, old), { recursive: true, force: true });
      work = mkdtempSync(join(tmpdir(), 'vellora-program-'));
      const home = join(work, 'home');
      const cwd = join(work, 'run');
      mkdirSync(home);
      mkdirSync(cwd);

      ({ child: xvfb, display } = await startXvfb(join(outputDir, 'xvfb.log')));

      network = new Child(
        'demo network',
        demoNetworkPath,
        // The first downloads are slow enough to cancel one install in the middle.
        ['--data', demoData, '--env-file', join(cwd, '.env'), '--slow-files', String(SLOW_FILES)],
        { logFile: join(outputDir, 'demo-network.log') },
      );
      await waitFor('the demo network', () => {
        if (network.exited) throw new GiveUp(`the demo network exited: ${network.output}`);
        return /listening on http:\/\/127\.0\.0\.1:\d+/.test(network.output) && existsSync(join(cwd, '.env'));
      });

      // The launcher inherits the driver's environment and working folder.
      const env = {
        PATH: process.env.PATH,
        LANG: 'C.UTF-8',
        DISPLAY: display,
        HOME: home,
        XDG_CONFIG_HOME: join(home, '.config'),
        XDG_DATA_HOME: join(home, '.local/share'),
        XDG_CACHE_HOME: join(home, '.cache'),
        GDK_BACKEND: 'x11',
        NO_AT_BRIDGE: '1',
        LIBGL_ALWAYS_SOFTWARE: '1',
        VELLORA_TEST_REPORT: join(outputDir, 'launcher-report.txt'),
      };
      if (shellName === 'browser') {
        // Minimising needs a window manager; the GTK shell hides without one.
        windowManager = new Child('openbox', 'openbox', [], { env, logFile: join(outputDir, 'openbox.log') });
        // A later start finds the first through the session bus, under an id of this run's own.
        const socket = join(work, 'bus');
        bus = new Child('session bus', 'dbus-daemon', ['--session', '--nofork', `--address=unix:path=${socket}`], {
          logFile: join(outputDir, 'dbus.log'),
        });
        await waitFor('the session bus', () => {
          if (bus.exited) throw new GiveUp(`dbus-daemon exited: ${bus.output}`);
          return existsSync(socket);
        });
        const port = await freePort();
        launcherEnv = {
          ...env,
          DBUS_SESSION_BUS_ADDRESS: `unix:path=${socket}`,
          VELLORA_APP_ID: `example.vellora.launcher.program${process.pid}`,
        };
        launcherCwd = cwd;
        launcher = new Child('launcher', launcherPath, ['--shell=browser'], {
          cwd,
          env: { ...launcherEnv, VELLORA_TEST_DEVTOOLS_PORT: String(port) },
          logFile: join(outputDir, 'launcher.log'),
        });
        launcherPid = launcher.pid;
        cdp = await Cdp.connect(port, TIMEOUTS.boot);
        const page = await waitFor('the launcher page', () => {
          if (launcher.exited) throw new GiveUp(`the launcher exited: ${launcher.output}`);
          return cdp.pageTarget(APP_URL);
        });
        target = page.targetId;
        client = await PageClient.attach(cdp, target);
        return;
      }
      const port = await freePort();
      driver = new Child('WebKitWebDriver', 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
        cwd,
        env,
        logFile: join(outputDir, 'webdriver.log'),
      });
      await waitFor('WebKitWebDriver', async () => {
        if (driver.exited) throw new GiveUp(`WebKitWebDriver exited: ${driver.output}`);
        const response = await fetch(`http://127.0.0.1:${port}/status`);
        return response.ok;
      });

      try {
        client = await WebDriver.newSession({
          hostname: '127.0.0.1',
          port,
          path: '/',
          logLevel: 'warn',
          connectionRetryTimeout: TIMEOUTS.boot,
          connectionRetryCount: 0,
          capabilities: {
            'wdio:enforceWebDriverClassic': true,
            'webkitgtk:browserOptions': { binary: launcherPath, args: ['--automation'] },
          },
        });
      } catch (error) {
        throw new Error(`WebKitWebDriver could not open ${launcherPath} with --automation: ${error.message}`);
      }
      launcherPid = descendants(driver.pid).find((pid) => commandLine(pid).startsWith(launcherPath)) ?? null;
    });

    // Every piece of the cleanup runs, whatever the steps left behind and
    // whichever piece fails; the failures are reported together at the end.
    after(async () => {
      // Everything this run started, the browser and the game included, found
      // while their parents still live (an orphan leaves this process's tree).
      const everything = descendants(process.pid);
      const problems = [];
      const cleanup = async (what, body) => {
        try {
          await within(TIMEOUTS.cleanup, Promise.resolve().then(body), what);
        } catch (error) {
          problems.push(`${what}: ${error.message}`);
        }
      };
      if (cdp) await cleanup('closing the DevTools socket', () => cdp.close());
      if (launcher) {
        const ours = descendants(launcher.pid);
        await cleanup('stopping the launcher', () => launcher.stop());
        await cleanup("stopping the launcher's processes", () => stopPids(ours.filter(isAlive).reverse()));
      }
      if (windowManager) await cleanup('stopping the window manager', () => windowManager.stop());
      if (bus) await cleanup('stopping the session bus', () => bus.stop());
      // The game and the launcher are ours too (started through the driver).
      const ours = driver ? descendants(driver.pid) : [];
      if (driver && client) await cleanup('ending the WebDriver session', () => client.deleteSession());
      await cleanup("stopping the driver's processes", () => stopPids(ours.filter(isAlive).reverse()));
      if (driver) await cleanup('stopping WebKitWebDriver', () => driver.stop());
      if (network) await cleanup('stopping the demo network', () => network.stop());
      if (xvfb) await cleanup('stopping Xvfb', () => xvfb.stop());
      await cleanup('stopping whatever is left', () => stopPids(everything.filter(isAlive).reverse()));
      if (work) rmSync(work, { recursive: true, force: true });
      if (problems.length) throw new Error(`cleanup: ${problems.join('; ')}`);
    });

    step('boots to the sign-in screen', async () => {
      assert.ok(launcherPid, 'the launcher started');
      // The driver is handed the launcher's own window, already on the app.
      assert.equal(await client.getUrl(), APP_URL);
      await waitVisible('[data-testid="login-form"]', TIMEOUTS.boot);
      const window = await windowState(display, LAUNCHER_TITLE);
      assert.equal(window?.state, 'IsViewable', 'the launcher window is on screen');
      await pageShot('sign-in');
    });

    if (shellName === 'browser') {
      step('the page cannot leave the app', async () => {
        await client.executeScript(`location.assign('http://127.0.0.1:9/elsewhere');`, []);
        await new Promise((resolve) => setTimeout(resolve, 1_000));
        assert.equal(await client.getUrl(), APP_URL);
        assert.equal(await client.executeScript('return window.__vellora.frame;', []), 'native');
        assert.equal(await find('.titlebar-window'), null, "the system's frame has the window buttons");
        await waitVisible('[data-testid="login-form"]');
      });
    } else step('the driver may navigate away and back to the app', async () => {
      await client.navigateTo('about:blank');
      assert.equal(await client.getUrl(), 'about:blank');
      await client.navigateTo(APP_URL);
      assert.equal(await client.getUrl(), APP_URL);
      // The reloaded page still reaches the core: the sign-in below uses it.
      await waitVisible('[data-testid="login-form"]', TIMEOUTS.boot);
    });

    step('a refused sign-in\'s Copy details puts the kind and the message on the clipboard', async () => {
      const login = await waitVisible('input[name="login"]');
      const password = await waitVisible('input[name="password"]');
      await client.elementSendKeys(login, ACCOUNT.login);
      await client.elementSendKeys(password, `${ACCOUNT.password}-wrong`);
      await client.elementClick(await waitVisible('[data-testid="login-form"] button[type="submit"]'));
      await waitVisible('[data-testid="notice"]');
      const message = await client.getElementText(await find('[data-testid="notice"] .notice-message'));
      assert.ok(message.trim(), 'the notice says why');
      await client.elementClick(await waitVisible('[data-testid="notice-copy"]'));
      const copied = await waitFor('the copy on the X clipboard', async () => {
        const text = await readClipboard(display);
        return text?.includes('auth.bad_credentials') ? text : null;
      });
      const [shown, detail] = copied.split('\n');
      assert.equal(shown, message.trim(), 'the first line is what the player read');
      assert.match(detail, /^auth\.bad_credentials: \S/, 'the second line is the kind and the core\'s text');
      await waitFor('the copy confirmation', async () =>
        /Скопировано/.test(await client.getElementText(await find('[data-testid="notice-copied"]'))));
      await pageShot('details-copied');
      // The two-factor sign-in below starts from empty fields. Deleted as a
      // player would (the driver's own clear sends no input event, and the
      // page would put the old text back).
      await client.executeScript(
        `for (const selector of arguments) {
           const field = document.querySelector(selector);
           field.focus();
           field.select();
           document.execCommand('delete');
         }`,
        ['input[name="login"]', 'input[name="password"]'],
      );
    });

    step('signing in with the two-factor account asks for the code', async () => {
      await client.elementSendKeys(await waitVisible('input[name="login"]'), ACCOUNT.login);
      await client.elementSendKeys(await waitVisible('input[name="password"]'), ACCOUNT.password);
      await pageShot('credentials');
      await client.elementClick(await waitVisible('[data-testid="login-form"] button[type="submit"]'));
      await waitVisible('[data-testid="totp-dialog"]');
      await pageShot('two-factor-dialog');
    });

    step('the current code opens the main screen with the servers', async () => {
      const code = await waitFor('a two-factor code from the demo network', latestCode);
      const field = await waitVisible('[data-testid="totp-code"]');
      // The sixth digit sends the code: no press of Confirm is needed.
      await client.elementSendKeys(field, code);
      await waitVisible('[data-testid="main-screen"]');
      const names = await waitFor('the server list', async () => {
        const cards = await client.findElements('css selector', '[data-testid="server-card"]');
        const texts = await Promise.all(cards.map((card) => client.getElementText(card[ELEMENT])));
        return texts.length >= 3 ? texts : null;
      });
      for (const name of ['Vellora Survival', 'Vellora Magic', 'Vellora Classic']) {
        assert.ok(
          names.some((text) => text.toUpperCase().includes(name.toUpperCase())),
          `${name} is listed (cards: ${names.join(' | ')})`,
        );
      }
      assert.equal(await find('[data-testid="totp-dialog"]'), null, 'the dialog has closed');
      await pageShot('main-screen');
    });

    step(`picking ${SERVER.name} selects it`, async () => {
      const card = await selectServer(SERVER.name);
      assert.equal(await client.getElementAttribute(card, 'aria-current'), 'true');
      await pageShot('server-picked');
    });

    step('Cancel during the install stops it and leaves no half-written file', async (t) => {
      await client.elementClick(await waitVisible('[data-testid="play"]'));
      // The downloads have begun (and hang on the slow files) when the card says "install".
      await waitVisible('[data-testid="progress-card"][data-stage="install"]', TIMEOUTS.step);
      await pageShot('install-running');
      // The notice shows for a few seconds only: the page itself notes what it said.
      await client.executeScript(
        `window.__notices = [];
         new MutationObserver(() => {
           const n = document.querySelector('[data-testid="notice"]');
           if (n && !window.__notices.includes(n.innerText)) window.__notices.push(n.innerText);
         }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
        [],
      );
      const pressed = Date.now();
      await client.elementClick(await waitVisible('[data-testid="progress-cancel"]'));
      await waitFor('the progress card to go', async () => (await find('[data-testid="progress-card"]')) === null, {
        timeoutMs: 30_000,
        intervalMs: 100,
      });
      t.diagnostic(`the card went ${Date.now() - pressed} ms after Cancel`);
      const notices = await waitFor('the notice', async () => {
        const seen = await client.executeScript('return window.__notices;', []);
        return seen.length ? seen : null;
      });
      assert.ok(notices.some((text) => /Запуск отменён/.test(text)), `notices: ${JSON.stringify(notices)}`);
      await pageShot('install-cancelled');
      const play = await waitVisible('[data-testid="play"]');
      assert.ok(await client.isElementEnabled(play), 'Play is ready again');
      const leftovers = filesEndingWith(join(work, 'home'), '.download');
      assert.deepEqual(leftovers, [], 'only verified files remain');
    });

    step('Play shows the progress card', async () => {
      await client.elementClick(await waitVisible('[data-testid="play"]'));
      // The card shows while files download; the window hides once the game runs.
      const card = await waitVisible('[data-testid="progress-card"]', TIMEOUTS.step);
      const stage = await client.getElementAttribute(card, 'data-stage');
      assert.ok(stage, 'the card names its stage');
      await pageShot('progress-card');
    });

    step('the game window appears and the launcher window hides', async () => {
      const game = await waitFor(
        `the game window "${GAME_TITLE}"`,
        async () => (await listWindows(display)).find((w) => w.name === GAME_TITLE),
        { timeoutMs: TIMEOUTS.gameWindow, intervalMs: 1_000 },
      );
      assert.ok(game.id);
      // The demo game says where it was sent: the magic assembly's own server.
      const launcherLog = join(work, 'home/.vellora_launcher/launcher.log');
      await waitFor('the game to report the server it joins', () =>
        existsSync(launcherLog) &&
        readFileSync(launcherLog, 'utf8').includes('[minecraft.stdout] joining server 127.0.0.1:25566 (quick play)'));
      await waitFor('the launcher window to hide', () => shell.hidden({ display, cdp, target }), {
        timeoutMs: TIMEOUTS.step,
      });
      await screenShot('game-window');
    }, TIMEOUTS.gameWindow + 2 * TIMEOUTS.step);

    step('closing the game brings the launcher back, still working', async () => {
      const games = descendants(launcherPid).filter((pid) => commandLine(pid).includes('demo.Game'));
      assert.ok(games.length > 0, 'the game runs as a child of the launcher');
      await stopPids(games);
      await waitFor(
        'the game window to close',
        async () => !(await listWindows(display)).some((w) => w.name === GAME_TITLE),
        { timeoutMs: TIMEOUTS.step },
      );
      await waitFor('the launcher window to show again', () => shell.shown({ display, cdp, target }), {
        timeoutMs: TIMEOUTS.launcherBack,
      });
      // Still the app's page, and it still answers: Play is ready again and
      // another server can be picked.
      assert.equal(await client.getUrl(), APP_URL);
      await waitFor('Play to be ready again', async () => {
        const play = await visible('[data-testid="play"]');
        return play && (await client.isElementEnabled(play));
      });
      await selectServer('Vellora Survival');
      await pageShot('launcher-back');
      await screenShot('launcher-back-screen');
      assert.ok(isAlive(launcherPid), 'the launcher still runs');
    });

    if (shellName === 'browser') {
      step(`a vellora://play link given to a second start selects ${SERVER.name} in the first`, async () => {
        const second = new Child('second start', launcherPath, ['--shell=browser', `vellora://play/${SERVER.folder}`], {
          cwd: launcherCwd,
          env: launcherEnv,
          logFile: join(outputDir, 'second-start.log'),
        });
        try {
          await waitFor('the second start to hand the link over and end', () => second.exited, { timeoutMs: TIMEOUTS.step });
        } finally {
          // One that did not find the first runs as a launcher of its own.
          if (!second.exited) await second.stop();
        }
        assert.equal(second.exitCode, 0, second.output);
        await waitFor(`${SERVER.name} selected by the link`, async () => {
          const panel = await visible('[data-testid="selected-panel"]');
          return panel && (await client.getElementAttribute(panel, 'aria-label')) === SERVER.name;
        });
        await waitFor('Play to take the focus', () =>
          client.executeScript('return document.activeElement?.dataset.testid === "play";', []),
        );
        // Selected and focused, not pressed: no install or game starts.
        assert.equal(await find('[data-testid="progress-card"]'), null);
        assert.ok(await client.isElementEnabled(await waitVisible('[data-testid="play"]')), 'Play is ready');
        assert.ok(isAlive(launcherPid), 'the first launcher still runs');
        await pageShot('link-selected');
      });

      step('closing the launcher window ends the launcher', async () => {
        client = null;
        await cdp.send('Target.closeTarget', { targetId: target });
        await waitFor('the launcher to exit', () => launcher.exited, { timeoutMs: TIMEOUTS.step });
        assert.equal(launcher.exitCode, 0, launcher.output);
      });
    } else step('ending the WebDriver session closes the launcher', async () => {
      const session = client;
      client = null;
      await session.deleteSession();
      await waitFor('the launcher to exit', () => !isAlive(launcherPid), { timeoutMs: TIMEOUTS.step });
    });
  });
}
