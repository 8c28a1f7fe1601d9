import { vi } from 'vitest';
import type { VelloraTransport } from '../src/bridge/transport';

type Handler = (args: Record<string, unknown> | undefined) => unknown;

/**
 * A transport answering from a table of handlers. A handler's return value
 * resolves the call, a thrown value rejects it (with an Error carrying the
 * core's text, as the desktop program does). Unknown commands answer null.
 */
export function fakeTransport(
  handlers: Record<string, Handler> = {},
  label = 'main',
  frame?: VelloraTransport['frame'],
) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const log: { command: string; args: Record<string, unknown> | undefined }[] = [];
  const transport: VelloraTransport & {
    handlers: Record<string, Handler>;
    log: typeof log;
    emit(event: string, payload: unknown): void;
    listenerCount(event: string): number;
  } = {
    label,
    frame,
    handlers,
    log,
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      log.push({ command, args });
      const handler = transport.handlers[command];
      if (!handler) return null;
      try {
        return await handler(args);
      } catch (reason) {
        throw reason instanceof Error ? reason : new Error(String(reason));
      }
    }),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    }),
    emitTo: vi.fn(),
    showDebugConsole: vi.fn(async () => undefined),
    openUrl: vi.fn(),
    emit(event, payload) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  return transport;
}

export const commands = (t: { log: { command: string }[] }) => t.log.map((c) => c.command);
