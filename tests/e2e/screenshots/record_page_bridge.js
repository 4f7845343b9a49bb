// A stand-in host for pictures of the capture page's record mode in a browser: it answers the
// capture and recording commands the page sends, and then works the page as a user would (select a
// region, Record, Record, draw, Stop, drag a trim handle) up to the step the address names:
//   index.html?shot=recording|playback&lang=en|zh-CN
// Not a test: the end-to-end runs drive the real program.
(() => {
  const query = new URLSearchParams(location.search);
  const shot = query.get('shot') || 'recording';
  const lang = query.get('lang') || 'en';
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // The window's size is known once the page has loaded.
  let width = 0;
  let height = 0;
  let hole = { x: 0, y: 0, w: 0, h: 0 };

  // A desktop-like picture: a wallpaper with two windows, shown beneath the transparent overlay too.
  function desktop() {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d');
    const sky = g.createLinearGradient(0, 0, width, height);
    sky.addColorStop(0, '#35507a');
    sky.addColorStop(1, '#8aa3c7');
    g.fillStyle = sky;
    g.fillRect(0, 0, width, height);
    const window = (x, y, w, h, title) => {
      g.fillStyle = '#f4f4f6';
      g.fillRect(x, y, w, h);
      g.fillStyle = '#d9dbe1';
      g.fillRect(x, y, w, 26);
      g.fillStyle = '#333';
      g.font = '13px sans-serif';
      g.fillText(title, x + 10, y + 17);
      for (let i = 0; i < 9; i += 1) {
        g.fillStyle = i % 3 === 0 ? '#4a78c2' : '#9a9ca3';
        g.fillRect(x + 16, y + 44 + i * 24, (w - 40) * (0.45 + ((i * 37) % 50) / 100), 9);
      }
    };
    window(140, 90, 560, 380, 'notes.txt');
    window(620, 240, 520, 360, 'Terminal');
    return canvas;
  }

  let picture = null;
  async function previewBytes() {
    while (width === 0) await wait(20);
    picture = picture && picture.width === width ? picture : desktop();
    const pixels = picture.getContext('2d').getImageData(0, 0, width, height).data;
    const buffer = new ArrayBuffer(8 + pixels.length);
    const view = new DataView(buffer);
    view.setUint32(0, width, true);
    view.setUint32(4, height, true);
    new Uint8Array(buffer, 8).set(pixels);
    return buffer;
  }

  let nextId = 1;
  const answers = {
    capture_generation: () => 1,
    capture_caps: () => ({ excludes_overlay: false, continuous_backend: 'x11', capability: 'composite' }),
    preview_rgba: previewBytes,
    get_language: () => ({ language: lang }),
    accessibility_trusted: () => true,
    commit_selection: () => null,
    microphone_recording_supported: () => true,
    request_microphone: () => true,
    record_probe: (args) => ({ frontBeforeMs: args.frontBeforeMs, nativeSec: performance.now() / 1000 }),
    record_start: () => true,
    record_begin: () => [nextId++],
    record_status: () => ({ live: true, frames: 120, elapsed: 4, failed: false }),
    record_stop: () => ({ ok: true, seconds: 12.4, path: 'clip.webm', sealed: true, failure: null }),
    record_trim: (args) => ({ start: args.start, end: args.end }),
    window_targets: () => [],
  };

  const listeners = new Map();
  window.__TOVENIX__ = {
    label: 'capture',
    invoke: (command, args) =>
      new Promise((resolve) => setTimeout(() => resolve(answers[command] ? answers[command](args || {}) : null), 1)),
    listen: (event, handler) => {
      listeners.set(event, handler);
      return Promise.resolve(() => listeners.delete(event));
    },
    emit: () => Promise.resolve(),
    hide: () => Promise.resolve(),
    close: () => Promise.resolve(),
    setTitle: () => Promise.resolve(),
    setFocus: () => Promise.resolve(),
    setSize: () => Promise.resolve(),
    startDragging: () => Promise.resolve(),
    onFocusChanged: () => Promise.resolve(() => undefined),
    availableMonitors: () => Promise.resolve([{ name: 'screen', position: { x: 0, y: 0 }, size: { width, height }, scaleFactor: 1 }]),
    onScaleChanged: () => Promise.resolve(() => undefined),
    convertFileSrc: (path) => path,
  };

  const find = (selector) => document.querySelector(selector);
  const mouse = (type, x, y, target) =>
    (target || find('.stage')).dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === 'mouseup' ? 0 : 1 }));
  const pointer = (type, x, y, target) =>
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 1, button: 0, buttons: 1 }));
  const named = (label) => [...document.querySelectorAll('.toolbar button')].find((b) => b.getAttribute('aria-label') === label);
  const labels = {
    en: { record: 'Record', rect: 'Rectangle', stop: 'Stop recording' },
    'zh-CN': { record: '录屏', startRecord: '开始录制', rect: '矩形', stop: '结束录制' },
  }[lang];

  async function work() {
    await wait(100);
    width = window.innerWidth;
    height = window.innerHeight;
    hole = { x: Math.round(width / 4), y: Math.round(height / 6), w: Math.round(width / 2), h: Math.round(height / 2) };
    document.body.style.background = `url(${desktop().toDataURL()})`;
    for (let i = 0; i < 100 && !find(`.stage canvas[width="${width}"]`); i += 1) await wait(50);
    mouse('mousedown', hole.x, hole.y);
    mouse('mousemove', hole.x + 20, hole.y + 20);
    mouse('mousemove', hole.x + hole.w, hole.y + hole.h);
    mouse('mouseup', hole.x + hole.w, hole.y + hole.h);
    for (let i = 0; i < 100 && !named(labels.record); i += 1) await wait(50);
    named(labels.record).click();
    await wait(200);
    named(labels.startRecord || labels.record).click();
    for (let i = 0; i < 100 && !find('.rec-clock-chip'); i += 1) await wait(50);
    named(labels.rect).click();
    await wait(100);
    mouse('mousedown', hole.x + hole.w / 8, hole.y + hole.h / 5);
    for (let step = 1; step <= 8; step += 1) {
      mouse('mousemove', hole.x + hole.w / 8 + (step * hole.w) / 20, hole.y + hole.h / 5 + (step * hole.h) / 20);
      await wait(40);
    }
    mouse('mouseup', hole.x + hole.w / 8 + (8 * hole.w) / 20, hole.y + hole.h / 5 + (8 * hole.h) / 20);
    await wait(4300);
    if (shot === 'recording') return;
    named(labels.stop).click();
    for (let i = 0; i < 100 && !find('.rec-anchor'); i += 1) await wait(50);
    await wait(800);
    const end = document.querySelectorAll('.rec-anchor')[1];
    const box = end.getBoundingClientRect();
    pointer('pointerdown', box.left + 2, box.top + 7, end);
    await wait(100);
    pointer('pointermove', box.left - hole.w / 5, box.top + 7, end);
    await wait(300);
  }
  window.addEventListener('DOMContentLoaded', () => void work().catch((e) => console.error('harness:', e)));
})();
