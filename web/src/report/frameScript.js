// Runs inside the report's sandboxed frame (no storage, no bridge, no parent access): names the
// contents controls, and turns the report's links and downloads into messages to the page.
(function () {
  var LINK_CHANNEL = 'corvel-report-link-v1';
  var LOCALE_CHANNEL = 'corvel-report-locale-v1';
  var MAX_DOWNLOAD_BYTES = 20 * 1024 * 1024;
  var MAX_DATA_URL_LENGTH = 4 * MAX_DOWNLOAD_BYTES;
  var label = __CONTENTS_LABEL__;
  var blobs = new Map();

  function applyLabel() {
    document.querySelectorAll('button.cv-reader-toc.reader-toc').forEach(function (button) {
      button.textContent = label;
    });
    document.querySelectorAll('nav.anchors.report-toc').forEach(function (nav) {
      nav.setAttribute('aria-label', label);
    });
    var fab = document.querySelector('body > button.fab');
    if (fab) {
      fab.setAttribute('aria-label', label);
      var span = fab.querySelector('span');
      if (span) span.textContent = label;
    }
    var sheet = document.querySelector('body > #cv-reader-toc.sheet');
    if (sheet) {
      sheet.setAttribute('aria-label', label);
      var heading = sheet.querySelector('.sh-h > b');
      if (heading) heading.textContent = label;
    }
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', applyLabel);
  } else {
    applyLabel();
  }
  window.addEventListener('message', function (event) {
    var data = event.data;
    if (event.source !== window.parent || !data || data.channel !== LOCALE_CHANNEL) return;
    var next = data.contentsLabel;
    if (typeof next === 'string' && next.length >= 1 && next.length <= 256) {
      label = next;
      applyLabel();
    }
  });

  // Generated downloads are read from their Blob, never fetched by URL.
  var createObjectURL = URL.createObjectURL.bind(URL);
  var revokeObjectURL = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = function (object) {
    var url = createObjectURL(object);
    if (object instanceof Blob) blobs.set(url, object);
    return url;
  };
  URL.revokeObjectURL = function (url) {
    blobs.delete(url);
    revokeObjectURL(url);
  };

  function send(message) {
    message.channel = LINK_CHANNEL;
    window.parent.postMessage(message, '*', message.bytes ? [message.bytes] : []);
  }
  function fail() {
    send({ kind: 'error', message: 'unsupported_link' });
  }
  function activeUser() {
    return Boolean(navigator.userActivation && navigator.userActivation.isActive);
  }

  function percentDecodedBytes(text) {
    var bytes = [];
    for (var i = 0; i < text.length; i += 1) {
      var c = text.charCodeAt(i);
      if (c === 37 && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
        bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        var encoded = new TextEncoder().encode(text[i]);
        for (var j = 0; j < encoded.length; j += 1) bytes.push(encoded[j]);
      }
    }
    return new Uint8Array(bytes);
  }
  function dataUrlBytes(href) {
    var comma = href.indexOf(',');
    if (comma < 0 || href.length > MAX_DATA_URL_LENGTH) throw new Error('bad data link');
    var header = href.slice(5, comma);
    var body = href.slice(comma + 1);
    if (/;base64$/i.test(header)) {
      var binary = atob(body.indexOf('%') >= 0 ? decodeURIComponent(body) : body);
      var out = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
      return out;
    }
    return percentDecodedBytes(body);
  }
  function download(link, href) {
    var name = link.getAttribute('download') || 'download';
    var reading;
    if (blobs.has(href)) {
      reading = blobs.get(href).arrayBuffer();
    } else if (/^data:/i.test(href)) {
      reading = Promise.resolve().then(function () {
        var bytes = dataUrlBytes(href);
        return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      });
    } else {
      reading = fetch(href).then(function (response) {
        if (!response.ok) throw new Error('fetch failed');
        return response.arrayBuffer();
      });
    }
    reading.then(function (buffer) {
      if (buffer.byteLength > MAX_DOWNLOAD_BYTES) throw new Error('too large');
      send({ kind: 'download', name: name, bytes: buffer });
    }).catch(fail);
  }
  function resolved(href) {
    if (href.indexOf('//') === 0) return new URL('https:' + href);
    if (/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(href)) return new URL(href);
    var base = document.querySelector('base[href]');
    var baseHref = base ? base.getAttribute('href').trim() : '';
    if (!/^https?:\/\//i.test(baseHref)) throw new Error('no base');
    return new URL(href, baseHref);
  }
  function scrollTo(href, trusted) {
    var id = href.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch (error) {
      // Kept as written.
    }
    var target = id === '' ? null : document.getElementById(id);
    if (!target && id !== '') {
      target = Array.from(document.getElementsByName(id)).find(function (element) {
        return element.tagName === 'A';
      }) || null;
    }
    if (target) {
      target.scrollIntoView({ block: 'start', behavior: 'instant' });
    } else if (id === '' || id.toLowerCase() === 'top') {
      window.scrollTo({ top: 0, left: 0, behavior: 'instant' });
    } else if (trusted) {
      fail();
    }
  }
  function handle(link, event) {
    var href = (link.getAttribute('href') || '').trim();
    if (/^javascript:/i.test(href)) return; // runs inside the sandbox
    event.preventDefault();
    if (href === '' || href[0] === '#') {
      scrollTo(href, event.isTrusted);
      return;
    }
    if (!event.isTrusted && !activeUser()) return;
    try {
      if (link.hasAttribute('download') && /^(blob|data):/i.test(href)) {
        download(link, href);
        return;
      }
      var url = resolved(href);
      if (['http:', 'https:', 'mailto:'].indexOf(url.protocol) < 0 || url.username || url.password) {
        throw new Error('unsupported');
      }
      send({ kind: 'open', url: url.href });
    } catch (error) {
      fail();
    }
  }
  function listener(button) {
    return function (event) {
      if (event.defaultPrevented || event.button !== button) return;
      var start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
      var link = start ? start.closest('a[href], area[href]') : null;
      if (link) handle(link, event);
    };
  }
  // On the window, so the report's own handlers (on its elements and document) come first.
  window.addEventListener('click', listener(0));
  window.addEventListener('auxclick', listener(1));

  // A generated download clicked while detached: the report's handlers see the click first.
  var click = HTMLElement.prototype.click;
  HTMLElement.prototype.click = function () {
    var isLink = this instanceof HTMLAnchorElement || this instanceof HTMLAreaElement;
    if (isLink && !this.isConnected && this.hasAttribute('download') && this.hasAttribute('href') &&
        activeUser()) {
      var event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
      if (this.dispatchEvent(event)) handle(this, event);
      return;
    }
    click.call(this);
  };
})();
