// An in-memory stand-in for the native side, for tests. It answers commands the way the
// application does (asynchronously; unknown names fail with "Command <name> not found"),
// keeps event registrations, records emits and delivers them like the native side (emit
// reaches this window too), and lets a test push events and channel messages.
import type { CommandError } from './commandError';
import { installTransport, resetTransport } from './connection';
import type { BridgeTransport, TransportAnswer, TransportInbound } from './transport';

// Arguments as the native side reads them: their JSON form (a Channel is {channelId}),
// loosely typed so tests can reach into them.
export type FakeArgs = Record<string, any>;

export interface RecordedCall {
  readonly name: string;
  readonly args: FakeArgs;
}

export interface RecordedEmit {
  readonly event: string;
  readonly payload: unknown;
  // null for emit (every window), the label for emitTo.
  readonly target: string | null;
}

// Returns the result (or a promise of it); throwing a text or an error record fails the call
// with that value, throwing an Error fails it with the Error's message.
export type Responder = (args: FakeArgs) => unknown;

export interface HeldCommand {
  // Calls waiting for an answer.
  readonly waiting: number;
  // Answers the oldest waiting call; without a value, with what the fake would have answered.
  answer(value?: unknown): void;
  fail(error: CommandError): void;
}

export interface FakeBridge {
  readonly label: string;
  readonly transport: BridgeTransport;
  readonly calls: readonly RecordedCall[];
  readonly emitted: readonly RecordedEmit[];
  // The arguments of every call to `name`, oldest first.
  callsTo(name: string): FakeArgs[];
  handle(name: string, responder: Responder): void;
  fail(name: string, error: CommandError): void;
  // Keeps calls to `name` unanswered until the test answers them.
  hold(name: string): HeldCommand;
  // An event reaching this window, as native code or another window sends it.
  deliver(event: string, payload?: unknown, source?: string): void;
  // Registrations the native side holds for `event` (listen minus unlisten).
  listenerCount(event: string): number;
  sendChannelMessage(channelId: string, index: number, message: unknown): void;
  endChannel(channelId: string, lastIndex: number): void;
  // Lets answered calls, and the calls their continuations make, run to the end. Held calls
  // stay pending.
  settle(): Promise<void>;
  uninstall(): void;
}

export interface FakeBridgeOptions {
  label?: string;
}

type Answer = (answer: TransportAnswer) => void;

function success(value: unknown): TransportAnswer {
  return { ok: true, json: JSON.stringify(value === undefined ? null : value) };
}

function failure(error: unknown): TransportAnswer {
  const value = error instanceof Error ? error.message : error;
  return { ok: false, json: JSON.stringify(value === undefined ? null : value) };
}

// Creates the fake and installs it as the page's bridge (replacing any previous one).
export function createFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const label = options.label ?? 'main';
  const calls: RecordedCall[] = [];
  const emitted: RecordedEmit[] = [];
  const responders = new Map<string, Responder>();
  const held = new Map<string, { args: FakeArgs; name: string; send: Answer }[]>();
  const registrations = new Map<number, string>();
  let nextRegistration = 1;
  let inbound: TransportInbound | null = null;
  let activity = 0;

  function page(): TransportInbound {
    if (inbound === null) {
      throw new Error('the fake bridge is no longer installed');
    }
    return inbound;
  }

  // What the application itself answers when no test responder is set.
  function usual(name: string, args: FakeArgs): TransportAnswer {
    switch (name) {
      case 'plugin:event|listen': {
        const id = nextRegistration++;
        registrations.set(id, String(args.event));
        return success(id);
      }
      case 'plugin:event|unlisten':
        registrations.delete(Number(args.eventId));
        return success(null);
      case 'plugin:event|emit':
      case 'plugin:event|emit_to': {
        const target = name === 'plugin:event|emit' ? null : String(args.target);
        emitted.push({ event: String(args.event), payload: args.payload ?? null, target });
        if (target === null || target === label) {
          page().event(String(args.event), JSON.stringify(args.payload ?? null), label);
        }
        return success(null);
      }
      default:
        return failure(`Command ${name} not found`);
    }
  }

  function respond(name: string, args: FakeArgs): Promise<TransportAnswer> {
    const responder = responders.get(name);
    if (responder === undefined) {
      return Promise.resolve().then(() => usual(name, args));
    }
    return Promise.resolve()
      .then(() => responder(args))
      .then(success, failure);
  }

  const transport: BridgeTransport = {
    call(name, argsJson) {
      const args = JSON.parse(argsJson) as FakeArgs;
      calls.push({ name, args });
      activity += 1;
      const queue = held.get(name);
      const answer =
        queue !== undefined
          ? new Promise<TransportAnswer>((send) => queue.push({ args, name, send }))
          : respond(name, args);
      return answer.then((value) => {
        activity += 1;
        return value;
      });
    },
    attach(connected) {
      inbound = connected;
    },
    label: () => Promise.resolve(label),
  };

  const fake: FakeBridge = {
    label,
    transport,
    calls,
    emitted,
    callsTo: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    handle(name, responder) {
      held.delete(name);
      responders.set(name, responder);
    },
    fail(name, error) {
      fake.handle(name, () => {
        throw error;
      });
    },
    hold(name) {
      const queue: { args: FakeArgs; name: string; send: Answer }[] = [];
      held.set(name, queue);
      const next = () => {
        const call = queue.shift();
        if (call === undefined) {
          throw new Error(`no call to ${name} is waiting for an answer`);
        }
        return call;
      };
      return {
        get waiting() {
          return queue.length;
        },
        answer(...value: unknown[]) {
          const call = next();
          call.send(value.length === 0 ? usual(call.name, call.args) : success(value[0]));
        },
        fail(error) {
          next().send(failure(error));
        },
      };
    },
    deliver(event, payload = null, source = 'native') {
      page().event(event, JSON.stringify(payload), source);
    },
    listenerCount: (event) => [...registrations.values()].filter((name) => name === event).length,
    sendChannelMessage(channelId, index, message) {
      page().channelMessage(channelId, index, JSON.stringify(message));
    },
    endChannel(channelId, lastIndex) {
      page().channelEnd(channelId, lastIndex);
    },
    async settle() {
      let seen = -1;
      while (seen !== activity) {
        seen = activity;
        for (let tick = 0; tick < 20; tick += 1) {
          await Promise.resolve();
        }
      }
    },
    uninstall: resetTransport,
  };

  installTransport(transport);
  return fake;
}
