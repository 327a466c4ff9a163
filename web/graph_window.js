// The graphics window on the page: a canvas framed as a window, maximized on
// the desk, at device pixels (one position of the surface is one pixel of the
// screen). The page's own thread serves it, as the window thread does on a
// desktop: the program writes palette indices into the surface in its memory
// and marks the columns it changed; on each animation frame the page copies
// the marked columns to the canvas.
'use strict';

const TesmirovGraphWindow = (() => {
  // The size of the window's client area in device pixels, from the
  // ResizeObserver's `entry`. The engine's device-pixel box is exact where it
  // has one; under device emulation (DevTools' device mode, a test's
  // deviceScaleFactor) it is not scaled by the emulated ratio, and then the
  // box in CSS pixels times the ratio is what the screen shows.
  function DeviceSize(entry, ratio) {
    const width = Math.round(entry.contentRect.width * ratio);
    const height = Math.round(entry.contentRect.height * ratio);
    const device = entry.devicePixelContentBoxSize?.[0];
    if (device && Math.abs(device.inlineSize - width) <= 1 && Math.abs(device.blockSize - height) <= 1) {
      return { width: device.inlineSize, height: device.blockSize };
    }
    return { width, height };
  }

  // The window in `frame`; `beforeOpen` is called before it is laid out to
  // open, `afterHide` once it is hidden; signal(heap32, index, value) hands
  // the program a word it waits for.
  function create(frame, { beforeOpen, afterHide, signal }) {
    const canvas = frame.querySelector('canvas');
    const client = frame.querySelector('.client');
    const title = frame.querySelector('.title');
    const closeButton = frame.querySelector('.close');
    let context = null;
    let surface = null;  // what show() was given, while the window shows it
    let closedByUser = false;
    let frameRequest = 0;

    // Copies the columns changed since the last call to the canvas. A
    // column's mark is taken back before the column is read, so a pixel
    // written meanwhile is copied next time.
    function present() {
      if (surface === null) return;
      const { heap, pixels, dirty, width, height, colours, rgba, image } = surface;
      let left = -1;
      for (let x = 0; x <= width; ++x) {
        if (x < width && Atomics.exchange(heap, dirty + x, 0) !== 0) {
          if (left < 0) left = x;
          for (let at = x; at < width * height; at += width) rgba[at] = colours[heap[pixels + at]];
        } else if (left >= 0) {
          context.putImageData(image, 0, 0, left, 0, x - left, height);
          left = -1;
        }
      }
    }

    function tick() {
      present();
      frameRequest = surface !== null ? requestAnimationFrame(tick) : 0;
    }

    function hide() {
      const wasShown = !frame.hidden;
      frame.hidden = true;
      surface = null;
      if (frameRequest !== 0) cancelAnimationFrame(frameRequest);
      frameRequest = 0;
      if (wasShown) afterHide();
    }

    // The user closes the window: the program is not told, and its pixels
    // are discarded from then on. The window cannot be brought back.
    closeButton.addEventListener('click', () => {
      closedByUser = true;
      if (surface !== null) Atomics.store(surface.heap, surface.shown, 0);
      hide();
    });

    // Opens the window, maximized. Once the page has laid it out, the canvas
    // takes the size of its client area in device pixels and is painted
    // black; after that paint the answer goes back to the program's thread,
    // which waits for it (web/page.js states how).
    function open(text, answer) {
      closedByUser = false;
      const reply = (state, width, height) => {
        const heap32 = answer.heap32;
        heap32[answer.width >> 2] = width;
        heap32[answer.height >> 2] = height;
        signal(heap32, answer.state >> 2, state);
      };
      context = canvas.getContext('2d', { alpha: false });
      if (context === null) {
        reply(answer.cannotDraw, 0, 0);
        return;
      }
      title.textContent = text;
      canvas.style.width = canvas.style.height = '0';
      beforeOpen();
      frame.hidden = false;
      const observer = new ResizeObserver((entries) => {
        observer.disconnect();
        const entry = entries[0];
        const ratio = window.devicePixelRatio || 1;
        const { width, height } = DeviceSize(entry, ratio);
        canvas.width = width;
        canvas.height = height;
        canvas.style.width = width / ratio + 'px';
        canvas.style.height = height / ratio + 'px';
        context.fillStyle = '#000';
        context.fillRect(0, 0, width, height);
        requestAnimationFrame(() => reply(answer.opened, width, height));
      });
      try {
        observer.observe(client, { box: 'device-pixel-content-box' });
      } catch {
        // An engine without device-pixel boxes (WebKit) refuses the option:
        // the size then comes from the CSS box and the ratio.
        observer.observe(client);
      }
    }

    // Shows the surface the program draws on (web/page.js states its fields).
    function show({ heapU8, pixels, dirty, shown, width, height, palette }) {
      if (closedByUser) {
        Atomics.store(heapU8, shown, 0);
        return;
      }
      const image = context.createImageData(width, height);
      const colours = new Uint32Array(256);
      for (let i = 0; i < 256; ++i) {
        const [r, g, b] = heapU8.subarray(palette + 3 * i, palette + 3 * i + 3);
        colours[i] = (0xff << 24) | (b << 16) | (g << 8) | r;  // RGBA, little-endian
      }
      const rgba = new Uint32Array(image.data.buffer);
      rgba.fill(colours[0]);
      context.putImageData(image, 0, 0);
      surface = { heap: heapU8, pixels, dirty, shown, width, height, colours, rgba, image };
      frameRequest = requestAnimationFrame(tick);
    }

    // The program closes the window; it is gone when this returns.
    function close() {
      hide();
    }

    return { open, show, close, present };
  }

  return { create };
})();
