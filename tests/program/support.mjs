// Processes and X windows for the whole-program test: a virtual X server, the
// demo network, WebKitWebDriver, and the few X queries the test makes.
// Everything started here is stopped by its own id, and every wait here has
// an end: a failing step must end the run, not hang it.
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

// The X tools answer at once; one that does not is killed rather than waited on.
const run = (command, args, options = {}) =>
  execFileAsync(command, args, { timeout: 30_000, killSignal: 'SIGKILL', ...options });

/** An error that ends a wait at once instead of being retried. */
export class GiveUp extends Error {}

/**
 * Settles like `promise`, or rejects with `what` once `ms` have passed. The
 * promise is left to itself then: its later failure is not reported.
 */
export function within(ms, promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no end within ${ms} ms`)), ms);
  });
  promise.catch(() => undefined);
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A probe still running at the deadline is given this long to answer.
const LAST_PROBE_MS = 5_000;

/**
 * Polls `probe` until it returns a truthy value; throws with `what` after
 * `timeoutMs`. Errors are retried (the last one is reported), except GiveUp.
 * A probe that never answers counts as the deadline passing.
 */
export async function waitFor(what, probe, { timeoutMs = 30_000, intervalMs = 200 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    try {
      const left = Math.max(deadline - Date.now(), LAST_PROBE_MS);
      const value = await within(left, Promise.resolve().then(probe), `a probe for ${what}`);
      if (value) return value;
      lastError = null;
    } catch (error) {
      if (error instanceof GiveUp) throw error;
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const reason = lastError ? ` (last error: ${lastError.message ?? lastError})` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${reason}`);
    }
    await sleep(intervalMs);
  }
}

/** A free TCP port on 127.0.0.1 (free when asked; the caller binds it soon after). */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * A started child process whose output is kept (in memory and in `logFile`)
 * and which can be stopped by its id.
 */
export class Child {
  constructor(name, command, args, options = {}) {
    this.name = name;
    this.output = '';
    this.exited = false;
    this.exitCode = null;
    this.logFile = options.logFile ?? null;
    this.listeners = [];
    this.process = spawn(command, args, {
      cwd: options.cwd,
      env: options.env ?? process.env,
      // A fourth pipe (fd 3) when the program reports something on it.
      stdio: options.fd3 ? ['ignore', 'pipe', 'pipe', 'pipe'] : ['ignore', 'pipe', 'pipe'],
    });
    this.pid = this.process.pid;
    const collect = (chunk) => {
      const text = chunk.toString('utf8');
      this.output += text;
      for (const listener of this.listeners) listener(text);
    };
    this.process.stdout.on('data', collect);
    this.process.stderr.on('data', collect);
    this.closed = new Promise((resolve) => {
      this.process.on('error', (error) => {
        this.output += `\n[${name}] failed to start: ${error.message}\n`;
        this.exited = true;
        resolve();
      });
      this.process.on('exit', (code, signal) => {
        this.exited = true;
        this.exitCode = code ?? signal;
        resolve();
      });
    });
    // After the exit, when the pipes have given their last output too.
    this.drained = new Promise((resolve) => this.process.on('close', resolve));
  }

  onOutput(listener) {
    this.listeners.push(listener);
  }

  /**
   * SIGTERM, then SIGKILL if it is still there after `graceMs`. Its pipes are
   * closed on our side then: a process it started that still holds them would
   * otherwise keep this one running.
   */
  async stop(graceMs = 5_000) {
    if (!this.exited && this.pid) {
      try {
        process.kill(this.pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
      await within(graceMs, this.closed, `${this.name} to end`).catch(() => undefined);
      if (!this.exited) {
        try {
          process.kill(this.pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
        await within(graceMs, this.closed, `${this.name} to end after SIGKILL`).catch(() => undefined);
      }
    }
    await within(1_000, this.drained, `${this.name}'s last output`).catch(() => undefined);
    for (const stream of this.process.stdio) stream?.destroy();
    if (this.logFile) writeFileSync(this.logFile, this.output);
  }
}

/**
 * Starts Xvfb on a display it picks itself (-displayfd: no race with other
 * X servers of the machine); returns { child, display }.
 */
export async function startXvfb(logFile) {
  const child = new Child(
    'Xvfb',
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    { logFile, fd3: true },
  );
  let reported = '';
  child.process.stdio[3].on('data', (chunk) => {
    reported += chunk.toString('utf8');
  });
  try {
    const number = await waitFor(
      'Xvfb to report its display',
      () => {
        if (child.exited) throw new GiveUp(`Xvfb exited: ${child.output}`);
        const match = /^(\d+)\n/.exec(reported);
        return match && existsSync(`/tmp/.X11-unix/X${match[1]}`) ? match[1] : null;
      },
      { timeoutMs: 15_000, intervalMs: 50 },
    );
    return { child, display: `:${number}` };
  } catch (error) {
    await child.stop();
    throw error;
  }
}

/** Parent of every process, from /proc. */
function parentMap() {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: fields start after the last ')'.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // The process ended meanwhile.
    }
  }
  return parents;
}

/** Ids of every living descendant of `pid`. */
export function descendants(pid) {
  const parents = parentMap();
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const current = queue.shift();
    for (const [child, parent] of parents) {
      if (parent === current) {
        found.push(child);
        queue.push(child);
      }
    }
  }
  return found;
}

/** The command line of `pid` as one string, or '' when it is gone. */
export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
  } catch {
    return '';
  }
}

/** Ids of the processes whose command line holds every one of `parts`. */
export function processesWith(parts) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    const line = commandLine(entry);
    if (line && parts.every((part) => line.includes(part))) pids.push(Number(entry));
  }
  return pids;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

/** Ends the given processes (ids), SIGTERM first. */
export async function stopPids(pids, graceMs = 5_000) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // Already gone.
    }
  }
  const deadline = Date.now() + graceMs;
  while (pids.some(isAlive) && Date.now() < deadline) await sleep(100);
  for (const pid of pids.filter(isAlive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
}

/** Top-level windows of the X screen as { id, name } (names decoded from xwininfo's escapes). */
export async function listWindows(display) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], {
    env: { ...process.env, DISPLAY: display, LC_ALL: 'C.UTF-8' },
    maxBuffer: 16 * 1024 * 1024,
  });
  const windows = [];
  for (const line of stdout.split('\n')) {
    const match = /^\s*(0x[0-9a-f]+) "(.*)":/.exec(line);
    if (match) windows.push({ id: match[1], name: decodeOctalEscapes(match[2]) });
  }
  return windows;
}

// xwininfo prints the bytes of names outside its locale as \ooo escapes.
function decodeOctalEscapes(text) {
  if (!text.includes('\\')) return text;
  const bytes = [];
  for (let i = 0; i < text.length; i += 1) {
    const escape = /^\\([0-7]{3})/.exec(text.slice(i));
    if (escape) {
      bytes.push(parseInt(escape[1], 8));
      i += 3;
    } else {
      bytes.push(...Buffer.from(text[i], 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

/** The map state of a window ("IsViewable", "IsUnMapped", "IsUnviewable"). */
export async function mapState(display, id) {
  const { stdout } = await run('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: display } });
  const match = /Map State:\s*(\S+)/.exec(stdout);
  return match ? match[1] : 'unknown';
}

/** The map state of the first window named exactly `name`, or null when there is none. */
export async function windowState(display, name) {
  const window = (await listWindows(display)).find((w) => w.name === name);
  return window ? { id: window.id, state: await mapState(display, window.id) } : null;
}

/** The text on the X clipboard (xclip), or null while nothing owns it. */
export async function readClipboard(display) {
  try {
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-out'], {
      env: { ...process.env, DISPLAY: display, LC_ALL: 'C.UTF-8' },
      timeout: 10_000,
    });
    return stdout;
  } catch (error) {
    if (error.code === 'ENOENT') throw new GiveUp('xclip is not installed (scripts/setup.sh installs it)');
    return null;
  }
}

/** Saves a picture of the whole X screen (imagemagick's import). */
export async function screenshotRoot(display, file) {
  await run('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display } });
}
