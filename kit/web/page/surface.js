// The Lumenograph control surface: draws the instrument's controls from the list it sends, speaks binary OSC
// over one WebSocket, and follows the feedback the instrument sends back.
'use strict';

(() => {
  const key = new URLSearchParams(location.search).get('key') || '';
  const surface = document.getElementById('surface');
  const status = document.getElementById('status');
  const link = document.getElementById('link');
  const widgets = new Map();   // address -> widget
  const outbox = [];           // messages waiting for the next animation frame, in order
  let socket = null;
  let flushing = false;

  // ---- OSC: strings, float messages, bundles ----
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const padded = (n) => (n + 4) & ~3;

  function oscString(text) {
    const bytes = encoder.encode(text);
    const out = new Uint8Array(padded(bytes.length));
    out.set(bytes);
    return out;
  }

  function encodeMessage(address, values) {
    const head = oscString(address);
    const tags = oscString(',' + 'f'.repeat(values.length));
    const out = new Uint8Array(head.length + tags.length + 4 * values.length);
    out.set(head);
    out.set(tags, head.length);
    const view = new DataView(out.buffer);
    values.forEach((v, i) => view.setFloat32(head.length + tags.length + 4 * i, v));
    return out;
  }

  function encodeBundle(messages) {
    const parts = messages.map((m) => encodeMessage(m.address, m.values));
    const size = 16 + parts.reduce((sum, p) => sum + 4 + p.length, 0);
    const out = new Uint8Array(size);
    const view = new DataView(out.buffer);
    out.set(oscString('#bundle'));
    view.setUint32(12, 1);  // time tag: immediately
    let at = 16;
    for (const part of parts) {
      view.setInt32(at, part.length);
      out.set(part, at + 4);
      at += 4 + part.length;
    }
    return out.buffer;
  }

  function readString(bytes, at) {
    let end = at;
    while (end < bytes.length && bytes[end] !== 0) end++;
    return [decoder.decode(bytes.subarray(at, end)), padded(end - at) + at];
  }

  function decodePacket(bytes, out) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes[0] === 0x23) {  // '#bundle'
      for (let at = 16; at + 4 <= bytes.length;) {
        const size = view.getInt32(at);
        decodePacket(bytes.subarray(at + 4, at + 4 + size), out);
        at += 4 + size;
      }
      return;
    }
    let [address, at] = readString(bytes, 0);
    let tags;
    [tags, at] = readString(bytes, at);
    const args = [];
    for (const tag of tags.slice(1)) {
      if (tag === 'f') { args.push(view.getFloat32(at)); at += 4; }
      else if (tag === 'i') { args.push(view.getInt32(at)); at += 4; }
      else if (tag === 'h') { args.push(Number(view.getBigInt64(at))); at += 8; }
      else if (tag === 's') { let text; [text, at] = readString(bytes, at); args.push(text); }
    }
    out.push({ address, args });
  }

  // ---- Sending: a continuous control keeps only its latest value per frame; presses all go, in order ----
  function send(address, values, continuous) {
    const waiting = continuous && outbox.find((m) => m.address === address);
    if (waiting) waiting.values = values;
    else outbox.push({ address, values });
    if (!flushing) {
      flushing = true;
      requestAnimationFrame(flush);
    }
  }

  function flush() {
    flushing = false;
    if (!outbox.length) return;
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(encodeBundle(outbox));
    outbox.length = 0;
  }

  // ---- Widgets ----
  const clamp01 = (v) => Math.min(1, Math.max(0, v));
  const element = (tag, className, parent) => {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  };

  // Follows pointers on `target`: each finger down, moved and up, with its position in 0..1 (y from the bottom).
  function track(target, onMove, onEnd) {
    const fingers = new Set();
    const position = (event) => {
      const box = target.getBoundingClientRect();
      return [clamp01((event.clientX - box.left) / box.width), clamp01(1 - (event.clientY - box.top) / box.height)];
    };
    target.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      target.setPointerCapture(event.pointerId);
      fingers.add(event.pointerId);
      onMove(...position(event));
    });
    target.addEventListener('pointermove', (event) => {
      if (fingers.has(event.pointerId)) onMove(...position(event));
    });
    const lift = (event) => {
      if (fingers.delete(event.pointerId) && fingers.size === 0) onEnd();
    };
    target.addEventListener('pointerup', lift);
    target.addEventListener('pointercancel', lift);
    return () => fingers.size > 0;
  }

  function makePad(control, parent) {
    const pad = element('div', 'pad', parent);
    pad.dataset.address = control.address;
    element('span', 'caption', pad).textContent = control.caption;
    const dot = element('span', 'dot', pad);
    const show = (x, y) => {
      dot.style.left = `${x * 100}%`;
      dot.style.top = `${(1 - y) * 100}%`;
    };
    show(0.5, 0.5);
    const held = track(pad, (x, y) => {
      pad.classList.add('held');
      show(x, y);
      send(control.address, control.widget === 'padyx' ? [y, x] : [x, y], true);
    }, () => pad.classList.remove('held'));
    return {
      feedback(args) {
        if (held() || args.length < 2) return;
        control.widget === 'padyx' ? show(args[1], args[0]) : show(args[0], args[1]);
      },
    };
  }

  function makeFader(control, parent) {
    const fader = element('div', 'fader', parent);
    fader.dataset.address = control.address;
    element('div', 'caption', fader).textContent = control.caption;
    const trackBox = element('div', 'track', fader);
    const fill = element('div', 'fill', trackBox);
    const cap = element('div', 'cap', trackBox);
    const readout = element('output', 'value', fader);
    const show = (v) => {
      const shown = clamp01(v);
      fill.style.height = cap.style.bottom = `${shown * 100}%`;
      const exact = control.low + v * (control.high - control.low);
      const setting = Math.abs(exact) < 0.005 ? 0 : exact;
      readout.textContent = control.whole ? Math.trunc(setting) : setting.toFixed(Math.abs(setting) < 10 ? 2 : 1);
      fader.dataset.value = v;
    };
    show(0);
    const held = track(trackBox, (x, y) => {
      fader.classList.add('held');
      show(y);
      send(control.address, [y], true);
    }, () => fader.classList.remove('held'));
    return {
      feedback(args) {
        if (!held() && typeof args[0] === 'number') show(args[0]);
      },
    };
  }

  function makeButton(control, parent) {
    const button = element('button', control.widget, parent);
    button.dataset.address = control.address;
    button.textContent = control.caption;
    let on = false;
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (control.widget === 'toggle') {
        on = !on;
        button.classList.toggle('on', on);
        send(control.address, [on ? 1 : 0], false);
      } else {
        button.classList.add('pressed');
        send(control.address, [1], false);
      }
    });
    const release = () => button.classList.remove('pressed');
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    return {
      feedback(args) {
        if (control.widget !== 'toggle') return;
        on = args[0] === 1;
        button.classList.toggle('on', on);
      },
    };
  }

  // Each panel holds its buttons, then its pads, then its faders, in the order the instrument lists them.
  function build(controls) {
    surface.replaceChildren();
    widgets.clear();
    const panels = new Map();
    for (const control of controls) {
      let panel = panels.get(control.panel);
      if (!panel) {
        const section = element('section', '', surface);
        section.dataset.panel = control.panel;
        element('h2', '', section).textContent = control.panel;
        panel = {
          buttons: element('div', 'buttons', section),
          pads: element('div', 'pads', section),
          faders: element('div', 'row', section),
        };
        panels.set(control.panel, panel);
      }
      const kind = control.widget;
      const widget = kind === 'pad' || kind === 'padyx' ? makePad(control, panel.pads)
        : kind === 'fader' ? makeFader(control, panel.faders)
        : makeButton(control, panel.buttons);
      widgets.set(control.address, widget);
    }
    for (const container of document.querySelectorAll('section > div')) {
      if (!container.childElementCount) container.remove();
    }
  }

  function follow(messages) {
    for (const { address, args } of messages) {
      if (address === '/infos') status.textContent = String(args[0]);
      else widgets.get(address)?.feedback(args);
    }
  }

  // ---- The connection, made again whenever it drops ----
  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${location.host}/ws?key=${encodeURIComponent(key)}`);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => link.classList.add('on');
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        build(JSON.parse(event.data).controls);
        return;
      }
      const messages = [];
      try {
        decodePacket(new Uint8Array(event.data), messages);
      } catch (error) {
        return;
      }
      follow(messages);
    };
    socket.onclose = () => {
      link.classList.remove('on');
      status.textContent = 'reconnecting…';
      setTimeout(connect, 1000);
    };
  }

  connect();
})();
