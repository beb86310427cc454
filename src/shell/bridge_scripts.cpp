#include "shell/bridge_scripts.h"

#include "app/commands/page_call_limits.h"
#include "shell/bridge.h"

#include <QFile>

namespace zorlan::shell {
namespace {

// Only our own page, in the top frame, gets either script.
const QString kOurPageOnly = QStringLiteral(
    "if (window.top !== window || location.protocol !== 'zorlan:' || location.host !== "
    "'localhost') return;\n");

// The client becomes part of the relay's own source, so the page never has to load it.
QString web_channel_client() {
  QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  client.open(QIODevice::ReadOnly);
  return QString::fromUtf8(client.readAll());
}

// Calls come in as "invoke\n<call id>\n<command>\n<arguments>" or "label\n<id>", so the
// arguments are measured before anything copies or parses them. Everything going out is a
// JSON array: a signal's name and its arguments, "label" with its id and value, or "ready".
const QString kRelayBody = QStringLiteral(R"JS(
  if (window.__zorlanRelay) return;
  window.__zorlanRelay = true;
  var limits = LIMITS;
  var bridge = null;
  function toPage(message) {
    document.dispatchEvent(new CustomEvent('zorlan-bridge-out', { detail: JSON.stringify(message) }));
  }
  function limitOf(name) {
    if (Object.prototype.hasOwnProperty.call(limits.commands, name)) return limits.commands[name];
    return name.indexOf('plugin:') === 0 ? limits.plugin : limits.default;
  }
  var channel = new QWebChannel(qt.webChannelTransport, function (ready) {
    bridge = ready.objects.bridge;
    ['answered', 'eventDelivered', 'channelMessage', 'channelEnd'].forEach(function (signal) {
      bridge[signal].connect(function () {
        toPage([signal].concat(Array.prototype.slice.call(arguments)));
      });
    });
    toPage(['ready']);
  });
  // A reload keeps the native channel: an answer to a call of the previous page may still
  // arrive, with an id this page never used. It belongs to nobody here.
  var handleResponse = channel.handleResponse;
  channel.handleResponse = function (message) {
    if (typeof channel.execCallbacks[message.id] === 'function') handleResponse(message);
  };
  // An event sent while this page's channel is still being set up finds nobody listening here
  // yet, as it would a moment later on a page without listeners: dropped without a word.
  var handleSignal = channel.handleSignal;
  channel.handleSignal = function (message) {
    if (channel.objects[message.object]) handleSignal(message);
  };
  document.addEventListener('zorlan-bridge-in', function (event) {
    var text = event.detail;
    if (typeof text !== 'string' || bridge === null) return;
    if (text === 'hello') { toPage(['ready']); return; }
    var first = text.indexOf('\n');
    var kind = text.slice(0, first);
    if (kind === 'label') {
      var id = text.slice(first + 1);
      bridge.label(function (label) { toPage(['label', id, label]); });
      return;
    }
    var second = text.indexOf('\n', first + 1);
    var third = second < 0 ? -1 : text.indexOf('\n', second + 1);
    if (kind !== 'invoke' || third < 0) return;
    // Ids and names are short; a long one would cost the GUI thread its parse.
    if (second - first - 1 > MAX_ID || third - second - 1 > MAX_NAME) {
      var tooLong = text.slice(first + 1, Math.min(second, first + 1 + MAX_ID));
      setTimeout(function () {
        toPage(['answered', tooLong, false, JSON.stringify('Command refused: its id or name is too long')]);
      }, 0);
      return;
    }
    var callId = text.slice(first + 1, second);
    var name = text.slice(second + 1, third);
    var limit = limitOf(name);
    if (text.length - third - 1 > limit) {
      // The native refusal's own words; answered later, as the native side would.
      var refusal = 'Command ' + name + ' refused: its arguments exceed its limit of ' + limit + ' bytes';
      setTimeout(function () { toPage(['answered', callId, false, JSON.stringify(refusal)]); }, 0);
      return;
    }
    bridge.invoke(callId, name, text.slice(third + 1));
  });
)JS");

// The object the interface knows as its bridge: invoke and label, and the four signals with
// connect and disconnect.
const QString kPageBody = QStringLiteral(R"JS(
  if (window.__zorlanBridge) return;
  function send(text) {
    document.dispatchEvent(new CustomEvent('zorlan-bridge-in', { detail: text }));
  }
  function signal() {
    var slots = [];
    return {
      slots: slots,
      api: {
        connect: function (slot) { slots.push(slot); },
        disconnect: function (slot) {
          var at = slots.indexOf(slot);
          if (at >= 0) slots.splice(at, 1);
        },
      },
    };
  }
  var signals = {
    answered: signal(), eventDelivered: signal(), channelMessage: signal(), channelEnd: signal(),
  };
  var labelCallbacks = {};
  var nextLabel = 0;
  var bridge = {
    invoke: function (callId, name, argsJson) {
      send('invoke\n' + callId + '\n' + name + '\n' + argsJson);
    },
    label: function (callback) {
      nextLabel += 1;
      labelCallbacks[nextLabel] = callback;
      send('label\n' + nextLabel);
    },
    answered: signals.answered.api,
    eventDelivered: signals.eventDelivered.api,
    channelMessage: signals.channelMessage.api,
    channelEnd: signals.channelEnd.api,
  };
  window.__zorlanBridge = new Promise(function (resolve) {
    document.addEventListener('zorlan-bridge-out', function (event) {
      var message;
      try { message = JSON.parse(event.detail); } catch (error) { return; }
      if (!Array.isArray(message)) return;
      if (message[0] === 'ready') { resolve(bridge); return; }
      if (message[0] === 'label') {
        var callback = labelCallbacks[message[1]];
        delete labelCallbacks[message[1]];
        if (typeof callback === 'function') callback(message[2]);
        return;
      }
      var target = signals[message[0]];
      if (target === undefined) return;
      // A copy: a slot may disconnect itself while the signal is delivered.
      target.slots.slice().forEach(function (slot) { slot.apply(null, message.slice(1)); });
    });
    // The relay may have been ready before this script ran.
    send('hello');
  });
)JS");

// Wraps the body in a function called at once, which keeps its variables off the window object and
// gives the early returns in the guard and the bodies a function to leave. The guard comes first,
// so elsewhere nothing after it runs.
QWebEngineScript document_script(const QString& name, const QString& body, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(QStringLiteral(";(function () {\n") + kOurPageOnly + body +
                       QStringLiteral("})();\n"));
  // Before the page's own scripts, so window.__zorlanBridge is already there when they look for
  // it.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(false);
  return script;
}

} // namespace

// Made per window because the size limits depend on its label. For call 7 of plugin:app|version
// with {} as arguments, the line breaks lie at 6, 8 and 27 in a text of 30, so the relay measures
// a name of 18 and arguments of 2.
QWebEngineScript bridge_relay_script(const QString& window) {
  static const QString client = web_channel_client();
  QString body = kRelayBody;
  // The JSON becomes an object literal with the members commands, plugin and default. A command
  // listed by name uses its own limit; otherwise a plugin: prefix chooses plugin, and the rest get
  // default.
  body.replace(QStringLiteral("LIMITS"),
               QString::fromStdString(app::commands::page_call_limits_json(window.toStdString())));
  // MAX_ID stands in the relay twice, in the length test and in the cut of the id that the refusal
  // carries, and both are replaced. An id of 200 characters is thus answered under its first 128.
  body.replace(QStringLiteral("MAX_ID"), QString::number(kMaxCallIdChars));
  body.replace(QStringLiteral("MAX_NAME"), QString::number(kMaxCommandNameChars));
  // The client goes first because the relay body calls QWebChannel at once. Joining it after the
  // replacements keeps them out of the client's text.
  return document_script(QStringLiteral("bridge-relay"), client + body, kBridgeWorld);
}

// Nothing is filled in, so one script suits every window. Its listener is added before hello is
// sent, because a relay whose channel is already up answers ready during that very dispatch.
QWebEngineScript bridge_page_script() {
  return document_script(QStringLiteral("bridge"), kPageBody, QWebEngineScript::MainWorld);
}

// The relay sets this flag before it opens its channel, so true means that the script got past its
// guard, not that calls can pass yet.
QString bridge_relay_probe() {
  return QStringLiteral("window.__zorlanRelay === true");
}

// The promise exists once the page script has run, resolved or not, so this does not tell whether
// the relay is ready.
QString bridge_page_probe() {
  return QStringLiteral("window.__zorlanBridge instanceof Promise");
}

} // namespace zorlan::shell
