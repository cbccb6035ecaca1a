// The Lumenograph control surface: draws the instrument's controls from the list it sends, speaks binary OSC
// over one WebSocket, and follows the feedback the instrument sends back: the controls' positions and settings,
// the scenes, the MIDI mappings and, while the page shows it, a preview of the stage as JPEG pictures.
'use strict';

(() => {
  const key = new URLSearchParams(location.search).get('key') || '';
  const surface = document.getElementById('surface');
  const status = document.getElementById('status');
  const tempo = document.getElementById('tempo');
  let bpm = 120, count = 1;    // the tempo and the beat of the bar, as the instrument counts them
  const autopilot = document.getElementById('autopilot');
  const link = document.getElementById('link');
  const learnSwitch = document.getElementById('learn');
  const tabs = document.getElementById('tabs');
  const widgets = new Map();   // address -> widget
  const outbox = [];           // messages waiting for the next animation frame, in order
  const compact = matchMedia('(max-width: 600px)');  // a phone: one sheet at a time
  let socket = null;
  let flushing = false;
  let learning = false;        // the learn switch: a touch arms MIDI learn for the control instead of acting
  let armed = '';              // the control learn is armed for, as the instrument says
  let scenes = null;           // the scenes panel
  let preview = null;          // the preview panel

  // ---- OSC: strings, messages of floats, ints and strings, bundles ----
  // An argument is a number (sent as a float), a string, or int(n).
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const padded = (n) => (n + 4) & ~3;
  const int = (n) => ({ int: Math.trunc(n) });

  function oscString(text) {
    const bytes = encoder.encode(text);
    const out = new Uint8Array(padded(bytes.length));
    out.set(bytes);
    return out;
  }

  const tagOf = (v) => (typeof v === 'string' ? 's' : typeof v === 'object' ? 'i' : 'f');

  function encodeMessage(address, values) {
    const parts = [oscString(address), oscString(',' + values.map(tagOf).join(''))];
    for (const v of values) {
      if (typeof v === 'string') { parts.push(oscString(v)); continue; }
      const word = new Uint8Array(4);
      const view = new DataView(word.buffer);
      if (typeof v === 'object') view.setInt32(0, v.int);
      else view.setFloat32(0, v);
      parts.push(word);
    }
    const out = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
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
    tags = tags.slice(1);
    for (const tag of tags) {
      if (tag === 'f') { args.push(view.getFloat32(at)); at += 4; }
      else if (tag === 'i') { args.push(view.getInt32(at)); at += 4; }
      else if (tag === 'h') { args.push(Number(view.getBigInt64(at))); at += 8; }
      else if (tag === 's') { let text; [text, at] = readString(bytes, at); args.push(text); }
    }
    out.push({ address, args, tags });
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
  // While learning, a touch arms learn for `address` and moves nothing.
  function track(target, address, onMove, onEnd) {
    const fingers = new Set();
    const position = (event) => {
      const box = target.getBoundingClientRect();
      return [clamp01((event.clientX - box.left) / box.width), clamp01(1 - (event.clientY - box.top) / box.height)];
    };
    target.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (learning) return learn(address);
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

  function learn(address) {
    send('/midi/learn', [address], false);
  }

  // A control's MIDI mapping in words, and, while learning, a button that clears it.
  function makeMapping(control, parent) {
    const box = element('span', 'mapping', parent);
    const words = element('span', 'words', box);
    // Not a <button>: it sits inside the switches' buttons.
    const forget = element('span', 'forget', box);
    forget.setAttribute('role', 'button');
    forget.textContent = '×';
    forget.title = 'forget the MIDI mapping';
    forget.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      event.stopPropagation();
      send('/midi/forget', [control.address], false);
    });
    return (text) => {
      words.textContent = text;
      box.classList.toggle('mapped', text !== '');
    };
  }

  // Every control's element, marked with its address.
  function makeControl(tag, className, control, parent) {
    const e = element(tag, className, parent);
    e.dataset.address = control.address;
    e.classList.add('control');
    return e;
  }

  function makePad(control, parent) {
    const pad = makeControl('div', 'pad', control, parent);
    element('span', 'caption', pad).textContent = control.caption;
    const mapping = makeMapping(control, pad);
    const dot = element('span', 'dot', pad);
    const show = (x, y) => {
      dot.style.left = `${x * 100}%`;
      dot.style.top = `${(1 - y) * 100}%`;
    };
    show(0.5, 0.5);
    const held = track(pad, control.address, (x, y) => {
      pad.classList.add('held');
      show(x, y);
      send(control.address, control.widget === 'padyx' ? [y, x] : [x, y], true);
    }, () => pad.classList.remove('held'));
    return {
      element: pad,
      mapping,
      feedback(args) {
        if (held() || args.length < 2) return;
        control.widget === 'padyx' ? show(args[1], args[0]) : show(args[0], args[1]);
      },
    };
  }

  // A setting as the instrument prints it: a whole number as is, a real one with six significant digits.
  function settingText(value, tag) {
    return tag === 'f' ? String(Number(value.toPrecision(6))) : String(value);
  }

  function makeFader(control, parent) {
    const fader = makeControl('div', 'fader', control, parent);
    element('div', 'caption', fader).textContent = control.caption;
    const mapping = makeMapping(control, fader);
    const trackBox = element('div', 'track', fader);
    const fill = element('div', 'fill', trackBox);
    const cap = element('div', 'cap', trackBox);
    const readout = element('output', 'value', fader);
    readout.textContent = '–';
    const show = (v) => {
      fill.style.height = cap.style.bottom = `${clamp01(v) * 100}%`;
      fader.dataset.value = v;
    };
    show(0);
    const held = track(trackBox, control.address, (x, y) => {
      fader.classList.add('held');
      show(y);
      send(control.address, [y], true);
    }, () => fader.classList.remove('held'));
    return {
      element: fader,
      mapping,
      feedback(args) {
        if (!held() && typeof args[0] === 'number') show(args[0]);
      },
      // The setting the instrument uses, even while the fader is held: that is what the stage shows.
      setting(args, tags) {
        if (typeof args[0] === 'number') readout.textContent = settingText(args[0], tags[0]);
      },
    };
  }

  // A switch shows whether it is on as the instrument says (its "/value"); a toggle sends the other state.
  function makeButton(control, parent) {
    const button = makeControl('button', control.widget, control, parent);
    element('span', 'caption', button).textContent = control.caption;
    const mapping = makeMapping(control, button);
    let on = false;
    const show = (state) => {
      on = state;
      button.classList.toggle('on', on);
      button.setAttribute('aria-pressed', String(on));
    };
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (learning) return learn(control.address);
      if (control.widget === 'toggle') {
        show(!on);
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
      element: button,
      mapping,
      setting(args) {
        button.classList.add('switch');
        show(args[0] === 1);
      },
    };
  }

  // ---- The page's own panels: scenes and the preview ----
  function makeSection(name, title) {
    const section = element('section', '', surface);
    section.dataset.panel = name;
    element('h2', '', section).textContent = title;
    return section;
  }

  // 16 slots; a tap recalls, saves or morphs to the slot, as the mode says. A save goes back to recall. The first
  // eight hold the scenes the instrument ships with until the performer saves over them.
  function makeScenes() {
    const section = makeSection('scenes', 'scenes');
    const modes = element('div', 'modes', section);
    let mode = 'recall';
    const modeButtons = ['recall', 'save', 'morph'].map((name) => {
      const button = element('button', 'mode', modes);
      button.dataset.mode = name;
      button.textContent = name;
      button.addEventListener('click', () => choose(name));
      return button;
    });
    const seconds = element('select', 'seconds', modes);
    seconds.title = 'morph time';
    for (const s of [1, 2, 4, 8, 16, 32]) {
      const option = element('option', '', seconds);
      option.value = s;
      option.textContent = `${s} s`;
    }
    seconds.value = '4';
    const choose = (name) => {
      mode = name;
      for (const b of modeButtons) b.classList.toggle('on', b.dataset.mode === name);
    };
    choose('recall');
    const grid = element('div', 'slots', section);
    const slots = [];
    for (let n = 1; n <= 16; n++) {
      const slot = element('button', 'slot', grid);
      slot.dataset.slot = n;
      slot.textContent = n;
      slot.addEventListener('click', () => {
        if (mode === 'save') send('/scene/save', [int(n)], false);
        else if (mode === 'morph') send('/scene/morph', [int(n), Number(seconds.value)], false);
        else send('/scene/recall', [int(n)], false);
        if (mode === 'save') choose('recall');
      });
      slots.push(slot);
    }
    element('p', 'hint', section).textContent = 'try the shipped scenes: tap 1 to 8';
    return {
      filled(args) {
        slots.forEach((slot, i) => slot.classList.toggle('filled', args[i] === 1));
      },
      current(n) {
        slots.forEach((slot, i) => slot.classList.toggle('current', i + 1 === n));
      },
    };
  }

  // The stage as the audience sees it, while the preview is on and in sight: the server sends pictures only to
  // pages that asked, and a page asks again whenever that changes.
  function makePreview() {
    const section = makeSection('preview', 'stage');
    const frame = element('div', 'frame', section);
    const picture = element('img', 'picture', frame);
    picture.alt = 'the stage';
    const toggle = element('button', 'toggle on', section);
    toggle.id = 'preview-toggle';
    toggle.textContent = 'preview';
    let on = true;
    let asked = null;
    let url = null;
    const update = () => {
      const watching = on && document.visibilityState === 'visible' && section.offsetParent !== null;
      if (watching === asked || !socket || socket.readyState !== WebSocket.OPEN) return;
      asked = watching;
      send('/preview', [int(watching ? 1 : 0)], false);
      section.classList.toggle('watching', watching);
    };
    toggle.addEventListener('click', () => {
      on = !on;
      toggle.classList.toggle('on', on);
      update();
    });
    return {
      update,
      connected() {
        asked = null;
        update();
      },
      show(bytes) {
        if (!asked) return;
        if (url) URL.revokeObjectURL(url);
        url = URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
        picture.src = url;
      },
    };
  }

  // Each panel holds its buttons, then its pads, then its faders, in the order the instrument lists them; the
  // page adds its scenes and preview.
  function build(controls) {
    surface.replaceChildren();
    widgets.clear();
    const panels = new Map();
    for (const control of controls) {
      let panel = panels.get(control.panel);
      if (!panel) {
        const section = makeSection(control.panel, control.panel);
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
    scenes = makeScenes();
    preview = makePreview();
    showSheet(surface.dataset.sheet || 'play');
    preview.connected();
    markArmed();
  }

  // ---- Sheets: on a phone one at a time, chosen by the tabs; on a larger screen all at once ----
  function showSheet(name) {
    surface.dataset.sheet = name;
    for (const tab of tabs.querySelectorAll('button')) tab.classList.toggle('on', tab.dataset.sheet === name);
    preview?.update();
  }
  tabs.addEventListener('click', (event) => {
    if (event.target.dataset.sheet) showSheet(event.target.dataset.sheet);
  });
  compact.addEventListener('change', () => preview?.update());
  document.addEventListener('visibilitychange', () => preview?.update());

  // ---- MIDI learn ----
  learnSwitch.addEventListener('click', () => {
    learning = !learning;
    learnSwitch.classList.toggle('on', learning);
    document.body.classList.toggle('learning', learning);
  });

  function markArmed() {
    for (const [address, widget] of widgets) widget.element.classList.toggle('armed', address === armed);
  }

  // Only an instrument given an autopilot says what it does: "off" while someone plays, else what it plays.
  function showAutopilot(playing) {
    autopilot.hidden = false;
    autopilot.textContent = playing === 'off' ? 'autopilot waits' : `autopilot: ${playing}`;
    autopilot.classList.toggle('on', playing !== 'off');
  }

  const valuePrefix = '/value';
  const mappingPrefix = '/midi/mapping';

  function follow(messages) {
    for (const { address, args, tags } of messages) {
      if (address === '/infos') status.textContent = String(args[0]);
      else if (address === '/tempo/bpm' || address === '/tempo/count') {
        if (address === '/tempo/bpm') bpm = Number(args[0]);
        else count = Number(args[0]);
        tempo.textContent = `${bpm.toFixed(1)} bpm · ${count}`;
        tempo.dataset.beat = String(count);
      }
      else if (address === '/autopilot') showAutopilot(String(args[0] ?? ''));
      else if (address.startsWith(valuePrefix + '/')) {
        widgets.get(address.slice(valuePrefix.length))?.setting?.(args, tags);
      } else if (address.startsWith(mappingPrefix + '/')) {
        widgets.get(address.slice(mappingPrefix.length))?.mapping(String(args[0] ?? ''));
      } else if (address === '/midi/learning') {
        armed = String(args[0] ?? '');
        markArmed();
      } else if (address === '/scene/slots') scenes?.filled(args);
      else if (address === '/scene/current') scenes?.current(args[0]);
      else widgets.get(address)?.feedback?.(args);
    }
  }

  // ---- The connection, made again whenever it drops ----
  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${location.host}/ws?key=${encodeURIComponent(key)}`);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      link.classList.add('on');
      preview?.connected();
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        build(JSON.parse(event.data).controls);
        return;
      }
      const bytes = new Uint8Array(event.data);
      if (bytes[0] === 0xff) {  // a JPEG: the preview
        preview?.show(bytes);
        return;
      }
      const messages = [];
      try {
        decodePacket(bytes, messages);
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
