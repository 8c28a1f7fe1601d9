// The DevTools protocol from the test's side: a connection to the browser
// the launcher's browser shell started (its test hook opens a port on
// 127.0.0.1), and a page client offering the few WebDriver calls the
// whole-program test makes, so the same steps drive either shell.
import { setTimeout as sleep } from 'node:timers/promises';
import { within } from './support.mjs';

// Node 22 has a global WebSocket; before it, the ws package (installed with
// the WebDriver client) has the same interface.
const WebSocketImpl = globalThis.WebSocket ?? (await import('ws')).WebSocket;

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** One WebSocket to the browser; commands by id, sessions flattened. */
export class Cdp {
  static async connect(port, timeoutMs = 30_000) {
    const deadline = Date.now() + timeoutMs;
    let version;
    for (;;) {
      try {
        const signal = AbortSignal.timeout(5_000);
        version = await (await fetch(`http://127.0.0.1:${port}/json/version`, { signal })).json();
        break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`no DevTools endpoint on port ${port}: ${error.message}`);
        await sleep(200);
      }
    }
    const socket = new WebSocketImpl(version.webSocketDebuggerUrl);
    try {
      await within(
        10_000,
        new Promise((resolve, reject) => {
          const refused = () => reject(new Error('the DevTools socket did not open'));
          socket.addEventListener('open', resolve, { once: true });
          socket.addEventListener('error', refused, { once: true });
          socket.addEventListener('close', refused, { once: true });
        }),
        'the DevTools socket to open',
      );
    } catch (error) {
      socket.close();
      throw error;
    }
    return new Cdp(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.id !== undefined) {
        const entry = this.pending.get(message.id);
        if (!entry) return;
        this.pending.delete(message.id);
        if (message.error) entry.reject(new Error(`${entry.method}: ${message.error.message}`));
        else entry.resolve(message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    });
    socket.addEventListener('close', () => {
      for (const entry of this.pending.values()) entry.reject(new Error('the browser closed the DevTools socket'));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = 30_000) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, {
        method,
        resolve: (value) => (clearTimeout(timer), resolve(value)),
        reject: (error) => (clearTimeout(timer), reject(error)),
      });
      this.socket.send(JSON.stringify(message));
    });
  }

  onEvent(listener) {
    this.listeners.push(listener);
  }

  close() {
    this.socket.close();
  }

  /** The page target whose address starts with `prefix`, or null. */
  async pageTarget(prefix) {
    const { targetInfos } = await this.send('Target.getTargets');
    return targetInfos.find((t) => t.type === 'page' && t.url.startsWith(prefix)) ?? null;
  }

  /** The state of the browser window holding `targetId` ("normal", "minimized"...). */
  async windowState(targetId) {
    const { bounds } = await this.send('Browser.getWindowForTarget', { targetId });
    return bounds.windowState;
  }
}

/** A page driven like a WebDriver session: the subset the program test uses. */
export class PageClient {
  static async attach(cdp, targetId) {
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    await cdp.send('Page.enable', {}, sessionId);
    return new PageClient(cdp, targetId, sessionId);
  }

  constructor(cdp, targetId, sessionId) {
    this.cdp = cdp;
    this.targetId = targetId;
    this.sessionId = sessionId;
  }

  call(method, params) {
    return this.cdp.send(method, params, this.sessionId);
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.call('Runtime.evaluate', {
      expression,
      returnByValue: true,
      awaitPromise: true,
      userGesture: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  async onElement(id, body, args = []) {
    const { result, exceptionDetails } = await this.call('Runtime.callFunctionOn', {
      objectId: id,
      functionDeclaration: body,
      arguments: args.map((value) => ({ value })),
      returnByValue: true,
      awaitPromise: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  async findElements(_using, selector) {
    const { result } = await this.call('Runtime.evaluate', {
      expression: `[...document.querySelectorAll(${JSON.stringify(selector)})]`,
    });
    const { result: items } = await this.call('Runtime.getProperties', { objectId: result.objectId, ownProperties: true });
    return items.filter((p) => /^\d+$/.test(p.name)).map((p) => ({ [ELEMENT]: p.value.objectId }));
  }

  isElementDisplayed(id) {
    return this.onElement(id, `function () {
      const r = this.getBoundingClientRect(), s = getComputedStyle(this);
      return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none';
    }`);
  }

  isElementEnabled(id) {
    return this.onElement(id, 'function () { return !this.disabled; }');
  }

  getElementText(id) {
    return this.onElement(id, 'function () { return this.innerText; }');
  }

  getElementAttribute(id, name) {
    return this.onElement(id, 'function (name) { return this.getAttribute(name); }', [name]);
  }

  // A real click: mouse events at the element's centre, as a player's.
  async elementClick(id) {
    const { x, y } = await this.onElement(id, `function () {
      this.scrollIntoView({ block: 'center', inline: 'center' });
      const r = this.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }`);
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await this.call('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
  }

  async elementSendKeys(id, text) {
    await this.onElement(id, 'function () { this.focus(); }');
    for (const char of text) await this.call('Input.insertText', { text: char });
  }

  executeScript(body, args) {
    return this.evaluate(`(function () { ${body} }).apply(null, ${JSON.stringify(args)})`);
  }

  executeAsyncScript(body, args) {
    return this.evaluate(
      `new Promise((done) => (function () { ${body} }).apply(null, [...${JSON.stringify(args)}, done]))`,
    );
  }

  async takeScreenshot() {
    return (await this.call('Page.captureScreenshot', { format: 'png' })).data;
  }

  getUrl() {
    return this.evaluate('location.href');
  }
}
