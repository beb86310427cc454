import { errorText } from './commandError';
import { type Connection, currentConnection } from './connection';

export type InvokeArgs = Record<string, unknown>;

// The same call on a given connection, for the bridge's own services.
export async function invokeOn<T>(
  connection: Connection,
  cmd: string,
  args: InvokeArgs,
): Promise<T> {
  let argsJson: string;
  try {
    argsJson = JSON.stringify(args);
  } catch (error) {
    throw `arguments of ${cmd} cannot be sent: ${errorText(error)}`;
  }
  let answer;
  try {
    answer = await connection.transport.call(cmd, argsJson);
  } catch (error) {
    throw errorText(error);
  }
  let value: unknown;
  try {
    value = JSON.parse(answer.json);
  } catch {
    throw `unreadable answer to ${cmd}`;
  }
  if (!answer.ok) {
    throw value;
  }
  return value as T;
}

// Calls a native command. Resolves with its result; rejects with its error value (a text,
// or one of the typed error records). Commands without parameters get an empty object.
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  return invokeOn<T>(currentConnection(), cmd, args);
}
