// The one object the desktop program installs in every page before the
// page's own scripts run. Tests install a fake under the same name.

export type Unlisten = () => void;

export interface VelloraTransport {
  /** Label of the window this page lives in: "main" or "debug-console". */
  readonly label: string;
  /**
   * Who draws the window's title bar: "native" when the system does (the
   * page then shows no window buttons of its own); absent or "custom" when
   * the page does.
   */
  readonly frame?: 'custom' | 'native';
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  emitTo(label: string, event: string, payload: unknown): void;
  showDebugConsole(): Promise<void>;
  openUrl(url: string): void;
}

declare global {
  interface Window {
    __vellora?: VelloraTransport;
  }
}

/**
 * Stand-in used when the page is opened outside the desktop program (a plain
 * browser during development): every command fails with a clear text and no
 * event ever arrives, so the UI still renders its sign-in screen.
 */
export const detachedTransport: VelloraTransport = {
  label: 'main',
  invoke: (command) => Promise.reject(new Error(`no launcher core attached (${command})`)),
  listen: () => () => undefined,
  emitTo: () => undefined,
  showDebugConsole: () => Promise.reject(new Error('no launcher core attached')),
  openUrl: (url) => {
    if (/^https?:\/\//i.test(url)) window.open(url, '_blank', 'noopener');
  },
};

export function pageTransport(): VelloraTransport {
  return (typeof window !== 'undefined' && window.__vellora) || detachedTransport;
}
