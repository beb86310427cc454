// The assistant client in the shape the Ask loop calls it.
import type { AssistantClient } from '../api';
import type { TurnLoopClient } from '../stream';

export function loopClientOf(client: AssistantClient): TurnLoopClient {
  return {
    streamTurn: (args) => client.streamTurn(args),
    getTurn: (turnId, { signal, timeoutMs }) => client.getTurn({ turnId, timeoutMs }, { signal }),
    getTurnWindow: (turnId, { signal, timeoutMs }) => client.getTurnWindow({ turnId, timeoutMs }, { signal }),
  };
}
