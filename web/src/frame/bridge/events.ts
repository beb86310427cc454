import { type Connection, currentConnection } from './connection';
import type { EventHandler, UnlistenFn } from './eventRecord';
import { invokeOn } from './invoke';

function release(connection: Connection, event: string, id: number): Promise<void> {
  if (!connection.listeners.remove(id)) {
    return Promise.resolve();
  }
  // The handler is gone already; a refused unlisten changes nothing for the page.
  return invokeOn(connection, 'plugin:event|unlisten', { event, eventId: id }).then(
    () => undefined,
    () => undefined,
  );
}

// Registers a handler for the events of that name that reach this window. Resolves to the
// release function once the native side accepted the registration.
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  const connection = currentConnection();
  const id = await invokeOn<unknown>(connection, 'plugin:event|listen', { event });
  if (typeof id !== 'number') {
    throw `invalid registration for ${event}`;
  }
  connection.listeners.add(id, event, handler as EventHandler);
  return () => release(connection, event, id);
}

// As listen, but the first delivery releases the registration before the handler runs.
export function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const connection = currentConnection();
  return listen<T>(event, (record) => {
    void release(connection, record.event, record.id);
    handler(record);
  });
}

// To every listener of every window, this one included.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invokeOn(currentConnection(), 'plugin:event|emit', { event, payload });
}

// To the listeners of the window with that label only; lost when no such window exists.
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invokeOn(currentConnection(), 'plugin:event|emit_to', { target, event, payload });
}

// The label of the window this page runs in.
export function windowLabel(): Promise<string> {
  return currentConnection().transport.label();
}
