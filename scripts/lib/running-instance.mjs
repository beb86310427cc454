// Exits 0 when the application runs for this user, 1 when it does not: something must accept a
// connection on its single-instance socket (a file left by a crash accepts none). The socket's
// place follows the application's own rule (src/shell/single_instance.cpp): the user's runtime
// folder, else Qt's name in the temporary folder with the uid in it.
import { connect } from 'node:net';
import { isAbsolute, join } from 'node:path';

const ID = 'com.corvelle.tovrin';
// A running instance answers at once; a busy one within this.
const CONNECT_TIMEOUT_MS = 2000;

function socketPath() {
  const runtime = process.env.XDG_RUNTIME_DIR ?? '';
  if (runtime !== '' && isAbsolute(runtime)) return join(runtime, `${ID}.sock`);
  // Qt's temporary folder: TMPDIR when set, else /tmp.
  const temporary = process.env.TMPDIR || '/tmp';
  return join(temporary, `${ID}-${process.getuid()}`);
}

const socket = connect(socketPath());
socket.setTimeout(CONNECT_TIMEOUT_MS);
socket.once('connect', () => {
  // Connecting asks nothing of the instance: it acts only on a line of arguments.
  socket.destroy();
  process.exit(0);
});
socket.once('timeout', () => process.exit(1));
socket.once('error', () => process.exit(1));
