// Starts the main window's device socket with its relays, and wires it to the identity
// session, the resource hub, the system's sleep and the browser's network state.
import { onLoopback } from '../frame/api';
import { getFirebaseIdToken, signOutFirebase } from '../frame/api/identity';
import { emitTo as bridgeEmitTo, invoke, listen } from '../frame/bridge';
import { resourceHub as pageResourceHub, type ResourceHub } from '../frame/resources';
import { type AssistantSeams, inertAssistantSeams } from './assistantSeams';
import { dispatchCapability } from './capabilityDispatch';
import { CAPABILITY_NAMES } from './capabilityTable';
import { ChatBubbleRelay, type EmitTo } from './chatBubbleRelay';
import { DeviceEvents, deviceEvents as pageDeviceEvents } from './deviceEvents';
import { DeviceSocket, type SocketLike } from './deviceSocket';
import { type FrameStamp, type PushFrame, systemStamp } from './frames';
import { readGrantedRoots } from './grantedRoots';
import { relayProofCheck } from './relayProof';
import {
  chooseRelayUrl,
  platformOf,
  readAppVersion,
  readDeviceId,
  relaySettings,
  type RelaySettings,
  releasePlatformOf,
} from './settings';
import { UsageRelay } from './usageRelay';

export interface IdentityWatch {
  // Calls back with the current user's uid (null: nobody) now or soon, and on every change.
  subscribe(callback: (uid: string | null) => void): () => void;
  getToken(forceRefresh: boolean): Promise<string | null>;
  signOut(): Promise<void>;
}

export interface StartDeps {
  settings: RelaySettings;
  identity: IdentityWatch;
  createSocket(url: string): SocketLike;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  emitTo: EmitTo;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  window: Pick<Window, 'addEventListener' | 'removeEventListener'> & {
    navigator: Pick<Navigator, 'onLine' | 'userAgent'>;
  };
  storage(): Storage;
  random(): number;
  stamp: FrameStamp;
  resourceHub: Pick<ResourceHub, 'receive' | 'recover' | 'setAccount' | 'setAvailable' | 'setReleaseTarget'>;
  events: DeviceEvents;
  seams: AssistantSeams;
}

export interface RunningDeviceSocket {
  readonly socket: DeviceSocket;
  stop(): void;
}

export async function runDeviceSocket(deps: StartDeps): Promise<RunningDeviceSocket | null> {
  const relay = chooseRelayUrl(deps.settings);
  if (!relay.ok) {
    console.error(`[device-socket] not started: ${relay.error}`);
    return null;
  }
  const checkRelayProof = relay.needsProof ? await relayProofCheck(deps.settings.relayProofKey) : undefined;
  if (checkRelayProof === null) {
    console.error('[device-socket] not started: a plain ws relay needs the relay proof key of this build');
    return null;
  }
  const platform = platformOf(deps.window.navigator.userAgent);
  const appVersion = await readAppVersion();
  const deviceId = readDeviceId(deps.storage);
  const grantedRoots = () => readGrantedRoots();
  let currentUser: string | null = null;
  let asleep = false;
  // A relay on this machine's loopback answers with or without a network (the local services).
  const ignoresNetwork = onLoopback(relay.url);
  let offline = !ignoresNetwork && !deps.window.navigator.onLine;

  const chatBubble = new ChatBubbleRelay(deps.emitTo);
  const usage = new UsageRelay(deps.emitTo);
  // Pushes reach the relays only for the account the identity holds now: frames of a previous
  // account, still arriving during a switch, must not reach the new user's views.
  const pushAccount = () => {
    const account = socket.getAccount();
    return account !== null && account === currentUser ? account : null;
  };
  const socket: DeviceSocket = new DeviceSocket({
    url: relay.url,
    capabilityNames: CAPABILITY_NAMES,
    createSocket: deps.createSocket,
    getToken: deps.identity.getToken,
    currentUser: () => currentUser,
    deviceId,
    platform,
    appVersion,
    grantedRoots,
    ...(checkRelayProof === undefined ? {} : { checkRelayProof }),
    dispatch: (request, account, budgetMs) =>
      dispatchCapability(
        {
          // The native side never starts a call whose budget ran out while it waited, and
          // cancels the work of one still running when it does.
          invoke: (command, args) => deps.invoke(command, { ...args, invocationTimeoutMs: budgetMs }),
          grantedRoots,
          deviceId,
          platform,
          appVersion,
          // Uploads go to the storage of the account that asked, with its own token: when
          // another user signed in meanwhile there is none to use.
          uploadIdentity: async () => {
            const asker = account !== null && account === currentUser ? account : null;
            const idToken = asker === null ? null : await deps.identity.getToken(false);
            const still = asker !== null && asker === currentUser;
            return { uid: still ? asker : null, idToken: still ? idToken : null, bucket: deps.settings.storageBucket };
          },
        },
        request.capabilityId,
        request.args,
      ),
    signOut: deps.identity.signOut,
    storage: deps.storage,
    random: deps.random,
    stamp: deps.stamp,
    onStateChange: (state, capabilities) => {
      streamRelay.state(state === 'online', capabilities);
      const account = pushAccount();
      if (state === 'online' && account !== null) {
        deps.resourceHub.recover();
        usage.recover(account);
      }
    },
    onAuthError: (code) => streamRelay.authError(code),
    onPush: (frame: PushFrame) => {
      const account = pushAccount();
      if (account === null) {
        return;
      }
      deps.resourceHub.receive(account, frame.origin_id ?? frame.id, frame.payload);
      chatBubble.receive(account, frame.payload);
      usage.receive(account, frame.payload);
      turnWatcher.receive(account, frame.payload);
      streamRelay.frame(frame);
      deps.events.deliver(frame);
    },
    onUsageRecovered: () => {
      const account = pushAccount();
      if (account !== null) {
        usage.recover(account);
      }
    },
  });
  const streamRelay = deps.seams.createStreamRelay({
    send: (frame) => socket.sendAssistant(frame),
    refreshCredentials: () => socket.refreshCredentials(),
  });
  const turnWatcher = deps.seams.createTurnWatcher(() => socket.getAccount());
  const stopConnectorWatch = deps.seams.watchConnectorAuthorization(() => socket.getAccount());

  deps.resourceHub.setReleaseTarget(releasePlatformOf(platform), appVersion);
  const setAccount = (uid: string | null) => {
    chatBubble.setAccount(uid);
    usage.setAccount(uid);
    deps.resourceHub.setAccount(uid);
  };
  setAccount(null);

  const updateSuspension = () => {
    deps.resourceHub.setAvailable(!asleep && !offline);
    socket.setSuspended(asleep || offline);
  };
  const onOffline = () => {
    offline = !ignoresNetwork;
    updateSuspension();
  };
  const onOnline = () => {
    offline = false;
    updateSuspension();
  };
  deps.window.addEventListener('offline', onOffline);
  deps.window.addEventListener('online', onOnline);
  let stopped = false;
  let unlistenSystem: (() => void) | null = null;
  deps
    .listen('wellness://system-state-changed', (state) => {
      asleep = state === 'sleeping';
      updateSuspension();
    })
    .then(
      (unlisten) => (stopped ? unlisten() : (unlistenSystem = unlisten)),
      (error: unknown) => console.warn('[device-socket] system state unavailable', error),
    );
  const unsubscribeIdentity = deps.identity.subscribe((uid) => {
    if (uid === currentUser) {
      return;
    }
    currentUser = uid;
    setAccount(uid);
    streamRelay.state(false, []);
    socket.reloadIdentity();
  });

  updateSuspension();
  socket.connect();
  return {
    socket,
    stop: () => {
      stopped = true;
      deps.window.removeEventListener('offline', onOffline);
      deps.window.removeEventListener('online', onOnline);
      unlistenSystem?.();
      unsubscribeIdentity();
      stopConnectorWatch();
      turnWatcher.dispose();
      streamRelay.dispose();
      usage.dispose();
      socket.close();
    },
  };
}

let running: Promise<RunningDeviceSocket | null> | null = null;

// The page's one socket; a second call answers the stop function of the first.
export function startDeviceSocket(seams: AssistantSeams = inertAssistantSeams): Promise<() => void> {
  running ??= (async () => {
    const { subscribeFirebaseAuth } = await import('../frame/auth');
    return runDeviceSocket({
      settings: relaySettings(),
      identity: {
        subscribe: (callback) => subscribeFirebaseAuth((session) => callback(session?.uid ?? null)),
        getToken: getFirebaseIdToken,
        signOut: signOutFirebase,
      },
      // The browser's socket has the same members with the DOM's event types.
      createSocket: (url) => new WebSocket(url) as unknown as SocketLike,
      invoke: (command, args) => invoke(command, args),
      emitTo: bridgeEmitTo,
      listen: (event, handler) => listen(event, (record) => handler(record.payload)),
      window,
      storage: () => window.localStorage,
      random: Math.random,
      stamp: systemStamp,
      resourceHub: pageResourceHub,
      events: pageDeviceEvents,
      seams,
    });
  })();
  return running.then((started) => () => started?.stop());
}
