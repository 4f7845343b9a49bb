/*
 * Builds the JavaScript that joins a window's page to the host: one script that sets up the bridge
 * object, and short ones that deliver events to it. A request leaves the page as a POST, and the
 * reply's status and Content-Type decide how its promise settles. An event comes in through
 * __dispatch, which calls the handlers registered under its name. The setup script has to run
 * first, because an event that finds no bridge is dropped, not queued. Handlers, held bytes and
 * the compositing flag live in the page's closure, so this side keeps no state between calls.
 */
#include "platform/linux/webview_bridge_script.h"

#include <cstdio>

#include "platform/linux/web_extension/bytes_message.h"
#include "platform/linux/webview_fast_bytes.h"
#include "platform/webview_shell.h"

namespace tovenix::platform::linux {
namespace {

// The page-side half of the bridge. Listeners live in the page: the host sends a window every event
// addressed to it and the page hands it to the handlers of that name, each with {event, payload}.
// Replies that are not OK carry the error text, which becomes the rejection; byte replies come as an
// ArrayBuffer, either in the response or, for large ones, handed over beforehand by the web-process
// extension under the ticket that the response carries. The key stays inside this closure.
constexpr std::string_view kBridgeTemplate = R"JS((() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__TOVENIX__')) return;
  const label = @LABEL@;
  const key = @KEY@;
  const invalidEventName = @INVALID_EVENT_NAME@;
  const focusEvent = @FOCUS_EVENT@;
  const scaleEvent = @SCALE_EVENT@;
  const compositingEvent = @COMPOSITING_EVENT@;
  const endpoint = @INVOKE_ORIGIN@ + '/';
  const fileBase = @FILE_ORIGIN@ + '/';
  const eventName = /^[A-Za-z0-9\-/:_]+$/;
  const listeners = new Map();
  const ticketType = @TICKET_TYPE@;
  const heldBytes = new Map();

  // Without a compositing manager a transparent pixel shows black: the page's styles draw their opaque
  // forms while the document's root says "off".
  let compositing = @COMPOSITING@;
  const markCompositing = () => {
    if (document.documentElement) document.documentElement.dataset.compositing = compositing ? 'on' : 'off';
  };
  markCompositing();
  document.addEventListener('DOMContentLoaded', markCompositing);

  const takeBytes = (ticket) => {
    const bytes = heldBytes.get(ticket);
    heldBytes.delete(ticket);
    return bytes instanceof ArrayBuffer ? bytes : Promise.reject('the reply\'s bytes did not arrive');
  };

  const invoke = (command, args) =>
    fetch(endpoint + encodeURIComponent(String(command)), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', @KEY_HEADER@: key },
      body: JSON.stringify(args === undefined ? {} : args),
    }).then((response) => {
      if (!response.ok) return response.text().then((text) => Promise.reject(text));
      const type = response.headers.get('Content-Type') || '';
      if (type.startsWith(ticketType)) return response.text().then(takeBytes);
      return type.startsWith('application/octet-stream') ? response.arrayBuffer() : response.json();
    });
  const done = () => undefined;
  const validName = (event) => typeof event === 'string' && eventName.test(event);

  const listen = (event, handler) => {
    if (!validName(event)) return Promise.reject(invalidEventName);
    if (typeof handler !== 'function') return Promise.reject('the event handler is not a function');
    let handlers = listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      listeners.set(event, handlers);
    }
    const entry = { handler };
    handlers.add(entry);
    return Promise.resolve(() => {
      handlers.delete(entry);
    });
  };
  const emit = (event, payload) => {
    if (!validName(event)) return Promise.reject(invalidEventName);
    return invoke('events:emit', { event, payload: payload === undefined ? null : payload }).then(done);
  };
  const dispatch = (event, payloadText) => {
    if (event === compositingEvent) {
      compositing = JSON.parse(payloadText) === true;
      markCompositing();
    }
    const handlers = listeners.get(event);
    if (!handlers || handlers.size === 0) return;
    const payload = JSON.parse(payloadText);
    for (const entry of [...handlers]) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  };
  const windowCall = (command, args) => invoke('windows:' + command, args || {}).then(done);

  const bridge = {
    label,
    invoke,
    listen,
    emit,
    hide: () => windowCall('hide'),
    close: () => windowCall('close'),
    setTitle: (title) => windowCall('set_title', { title: String(title) }),
    setFocus: () => windowCall('set_focus'),
    setSize: (width, height) => windowCall('set_size', { width, height }),
    startDragging: () => windowCall('start_dragging'),
    onFocusChanged: (handler) => listen(focusEvent, (event) => handler(event.payload === true)),
    availableMonitors: () => invoke('windows:available_monitors', {}),
    onScaleChanged: (handler) => listen(scaleEvent, (event) => handler(Number(event.payload))),
    convertFileSrc: (path) => fileBase + encodeURIComponent(String(path)),
  };
  Object.defineProperty(bridge, '__dispatch', { value: dispatch });
  Object.defineProperty(bridge, @TAKE_BYTES@, {
    value: (ticket, bytes) => {
      heldBytes.set(String(ticket), bytes);
    },
  });
  Object.defineProperty(window, '__TOVENIX__', {
    value: Object.freeze(bridge),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// Swaps the first occurrence only and leaves the text as it is when the placeholder is missing.
// Each placeholder may therefore stand in the template once: a second one, or one whose name
// matches no call below, would reach the page as it is and be a syntax error there.
void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// Going byte by byte is sound for UTF-8: every byte of a multi-byte character is 0x80 or above, so
// none can be mistaken for a quote, a backslash or a control character.
std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed a UTF-8 byte such as 0xE2 would be negative and pass
    // the test for control characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older JavaScript string literals.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The two characters are E2 80 A8 and E2 80 A9, and the 0xFE mask lets both last bytes
      // through. With the loop's own step this passes all three bytes; otherwise the last two
      // would follow the escape as stray bytes.
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// The template's placeholders stand without quotes, since js_string_literal brings them. The
// closing @ keeps names with a common start apart, so @KEY@ does not match within @KEY_HEADER@ and
// the order of the calls does not depend on it.
std::string bridge_script(std::string_view label, std::string_view invoke_key, bool compositing) {
  std::string script(kBridgeTemplate);
  replace(script, "@LABEL@", js_string_literal(label));
  replace(script, "@KEY@", js_string_literal(invoke_key));
  replace(script, "@INVALID_EVENT_NAME@", js_string_literal(kInvalidEventNameError));
  replace(script, "@FOCUS_EVENT@", js_string_literal(kFocusChangedEvent));
  replace(script, "@SCALE_EVENT@", js_string_literal(kScaleChangedEvent));
  // The page acts on this event itself before it looks for handlers, so the root's mark follows
  // the change even when nothing listens.
  replace(script, "@COMPOSITING_EVENT@", js_string_literal(kCompositingChangedEvent));
  // A bare boolean, not a literal: the string "false" would be truthy and mark the root "on".
  replace(script, "@COMPOSITING@", compositing ? "true" : "false");
  replace(script, "@INVOKE_ORIGIN@", js_string_literal(kInvokeOrigin));
  replace(script, "@FILE_ORIGIN@", js_string_literal(kFileOrigin));
  // Becomes a property name in the headers object, where the quotes are needed because the name
  // contains hyphens.
  replace(script, "@KEY_HEADER@", js_string_literal(kInvokeKeyHeader));
  // Compared as a prefix, so parameters after the type do no harm. The body of such a reply is the
  // ticket, and its bytes must have been handed over by then, or the promise is rejected.
  replace(script, "@TICKET_TYPE@", js_string_literal(kBytesTicketType));
  replace(script, "@TAKE_BYTES@", js_string_literal(kTakeBytesFunction));
  return script;
}

// The guard makes the call do nothing where the bridge was not defined, as in a subframe. The
// payload {"a":1} travels as "{\"a\":1}" and is parsed once for all handlers, which share the
// resulting object. Without a handler it is not parsed at all, except for the compositing event.
std::string dispatch_script(std::string_view event, std::string_view payload_json) {
  return "window.__TOVENIX__&&window.__TOVENIX__.__dispatch(" + js_string_literal(event) + "," +
         js_string_literal(payload_json) + ");";
}

}  // namespace tovenix::platform::linux
