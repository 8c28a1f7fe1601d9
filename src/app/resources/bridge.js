// Installed by the desktop program at document start in every page, before
// the page's own scripts: window.__vellora (docs/bridge.md). The native side
// prefixes this file with `const __VELLORA_LABEL__ = "<label>";` and
// `const __VELLORA_FRAME__ = "custom" | "native";`.
//
// The channel to the native side is WebKit's message handler "vellora" (GTK
// shell) or the DevTools binding __velloraPost (browser shell); both carry
// the same JSON text.
//
// Wire format (private to this file and page_bridge.cpp):
//   page -> native: postMessage(JSON text) of
//     {kind:"invoke", id, cmd, args} | {kind:"showDebugConsole", id}
//     {kind:"emitTo", label, event, payload} | {kind:"openUrl", url}
//     {kind:"ready"} | {kind:"painted"} | {kind:"report", text}
//     {kind:"blocked", directive, address}  (the page's policy refused something)
//   native -> page: window.__velloraReceive(message) with
//     {kind:"answer", id, ok, value | error, errKind} | {kind:"event", event, payload}
//   (errKind: the failure's kind, docs/bridge.md; the rejection's `kind`)
(function () {
  "use strict";
  if (window.__vellora) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellora;
  const binding = typeof window.__velloraPost === "function" ? window.__velloraPost : null;
  const post = (message) => {
    if (handler) handler.postMessage(JSON.stringify(message));
    else if (binding) binding(JSON.stringify(message));
  };

  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  const call = (message) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      post(Object.assign({ id }, message));
    });

  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of Array.from(set)) {
      try {
        handler(payload);
      } catch (error) {
        console.error("[vellora] listener of", event, "failed:", error);
      }
    }
  };

  Object.defineProperty(window, "__velloraReceive", {
    value(message) {
      if (message.kind === "answer") {
        const entry = pending.get(message.id);
        if (!entry) return;
        pending.delete(message.id);
        if (message.ok) entry.resolve(message.value);
        else entry.reject(Object.assign(new Error(String(message.error)), { kind: String(message.errKind || "internal") }));
      } else if (message.kind === "event") {
        deliver(message.event, message.payload);
      }
    },
  });

  const bridge = Object.freeze({
    label: __VELLORA_LABEL__,
    frame: __VELLORA_FRAME__,
    invoke(command, args) {
      return call({ kind: "invoke", cmd: String(command), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(event).add(entry);
      return () => {
        const set = listeners.get(event);
        if (set) set.delete(entry);
      };
    },
    emitTo(label, event, payload) {
      post({ kind: "emitTo", label: String(label), event: String(event), payload: payload === undefined ? null : payload });
    },
    showDebugConsole() {
      return call({ kind: "showDebugConsole" }).then(() => undefined);
    },
    openUrl(url) {
      post({ kind: "openUrl", url: String(url) });
    },
  });
  Object.defineProperty(window, "__vellora", { value: bridge, enumerable: true });

  // A document that is not the app's own and makes no request the shell
  // sees (about:blank, blob: and data: addresses) would replace the app
  // unnoticed: such navigations end here. Web addresses go on to the shell,
  // which refuses them and hands links to the browser. What this needs is
  // taken now, before any other script could replace it.
  const navigation = window.navigation;
  if (navigation && typeof NavigateEvent === "function" && typeof NavigationDestination === "function") {
    const getter = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
    const destinationOf = getter(NavigateEvent, "destination");
    const urlOf = getter(NavigationDestination, "url");
    const cancelableOf = getter(Event, "cancelable");
    const cancel = Event.prototype.preventDefault;
    const protocolOf = getter(URL, "protocol");
    const hostOf = getter(URL, "host");
    const apply = Reflect.apply;
    const Url = URL;
    const own = { protocol: location.protocol, host: location.host };
    navigation.addEventListener("navigate", (event) => {
      let to;
      try {
        to = new Url(apply(urlOf, apply(destinationOf, event, []), []));
      } catch (error) {
        to = null;
      }
      const protocol = to ? apply(protocolOf, to, []) : "";
      const web = protocol === "http:" || protocol === "https:";
      const ours = to !== null && protocol === own.protocol && apply(hostOf, to, []) === own.host;
      if (!ours && !web && apply(cancelableOf, event, [])) apply(cancel, event, []);
    });
  }

  // What the page's content security policy refused goes to the launcher's log.
  document.addEventListener("securitypolicyviolation", (event) => {
    post({ kind: "blocked", directive: String(event.effectiveDirective), address: String(event.blockedURI) });
  });

  // Events wait on the native side until the page's scripts have run.
  window.addEventListener("load", () => {
    post({ kind: "ready" });
    requestAnimationFrame(() => requestAnimationFrame(() => post({ kind: "painted" })));
  });
})();
