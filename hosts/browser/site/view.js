"use strict";
// The screen's size on the page, and how it is scaled. The game's canvas holds the program's
// pixels; it fills a 4:3 box, as on a monitor (the 400 text lines stretch to its height). At 1:1
// and above it is shown crisp. Below 1:1 a one-pixel trail would lose whole columns to any
// sampling filter, so a second canvas at the device's own resolution shows, for every device
// pixel, the brightest program pixel it covers. The text console's letters would go blocky that
// way: there each device pixel is the mean of the pixels it covers, a little brightened, so that
// strokes thinner than a device pixel still read.
(() => {
  const screen = document.getElementById("screen");
  const view = document.getElementById("view");
  const stage = document.getElementById("stage");
  const play = document.getElementById("play");
  const bar = document.getElementById("bar");
  const under = document.getElementById("under");
  const viewContext = view.getContext("2d", { alpha: false });
  let out = null;          // the view's pixels
  let columns = null;      // for each view column: the first program column it covers, and past
                           // the last
  let rows = null;
  let downscaled = false;

  // For each of `outSize` device pixels along an axis of `inSize` program pixels: the program
  // pixels it covers, [start, end), never empty.
  function Spans(outSize, inSize) {
    const spans = new Int32Array(outSize * 2);
    for (let j = 0; j < outSize; j++) {
      const start = Math.min(inSize - 1, Math.floor((j * inSize) / outSize));
      const end = Math.max(start + 1, Math.min(inSize, Math.ceil(((j + 1) * inSize) / outSize)));
      spans[2 * j] = start;
      spans[2 * j + 1] = end;
    }
    return spans;
  }

  const kTextGain = 1.6;  // how much the mean of a text pixel's span is brightened

  // Redraws the view's pixels that cover the program's box [x, x+w) x [y, y+h).
  function Downscale(rgba, width, x, y, w, h) {
    if (window.brimvolt.textMode) return Smooth(rgba, width, x, y, w, h);
    const outWidth = view.width, outHeight = view.height, pixels = out.data;
    const first = (spans, from) => {
      let j = 0;
      while (j < spans.length / 2 && spans[2 * j + 1] <= from) j++;
      return j;
    };
    const j0 = first(columns, x), i0 = first(rows, y);
    for (let i = i0; i < outHeight && rows[2 * i] < y + h; i++) {
      const rowStart = rows[2 * i], rowEnd = rows[2 * i + 1];
      for (let j = j0; j < outWidth && columns[2 * j] < x + w; j++) {
        let best = -1, at = 0;
        for (let sy = rowStart; sy < rowEnd; sy++) {
          for (let sx = columns[2 * j], end = columns[2 * j + 1]; sx < end; sx++) {
            const k = (sy * width + sx) * 4;
            const value = rgba[k] + rgba[k + 1] + rgba[k + 2];
            if (value > best) {
              best = value;
              at = k;
            }
          }
        }
        const o = (i * outWidth + j) * 4;
        pixels[o] = rgba[at];
        pixels[o + 1] = rgba[at + 1];
        pixels[o + 2] = rgba[at + 2];
        pixels[o + 3] = 255;
      }
    }
    let jEnd = j0, iEnd = i0;
    while (jEnd < outWidth && columns[2 * jEnd] < x + w) jEnd++;
    while (iEnd < outHeight && rows[2 * iEnd] < y + h) iEnd++;
    viewContext.putImageData(out, 0, 0, j0, i0, jEnd - j0, iEnd - i0);
  }

  // The same for the text console: the mean of the span, times the gain.
  function Smooth(rgba, width, x, y, w, h) {
    const outWidth = view.width, outHeight = view.height, pixels = out.data;
    let j0 = 0, i0 = 0;
    while (j0 < outWidth && columns[2 * j0 + 1] <= x) j0++;
    while (i0 < outHeight && rows[2 * i0 + 1] <= y) i0++;
    let jEnd = j0, iEnd = i0;
    while (jEnd < outWidth && columns[2 * jEnd] < x + w) jEnd++;
    while (iEnd < outHeight && rows[2 * iEnd] < y + h) iEnd++;
    for (let i = i0; i < iEnd; i++) {
      for (let j = j0; j < jEnd; j++) {
        let r = 0, g = 0, b = 0, n = 0;
        for (let sy = rows[2 * i]; sy < rows[2 * i + 1]; sy++) {
          for (let sx = columns[2 * j], end = columns[2 * j + 1]; sx < end; sx++, n++) {
            const k = (sy * width + sx) * 4;
            r += rgba[k];
            g += rgba[k + 1];
            b += rgba[k + 2];
          }
        }
        const gain = kTextGain / n, o = (i * outWidth + j) * 4;
        pixels[o] = Math.min(255, r * gain);
        pixels[o + 1] = Math.min(255, g * gain);
        pixels[o + 2] = Math.min(255, b * gain);
        pixels[o + 3] = 255;
      }
    }
    viewContext.putImageData(out, 0, 0, j0, i0, jEnd - j0, iEnd - i0);
  }

  function RedrawAll() {
    if (!downscaled) return;
    const { data } = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height);
    Downscale(data, screen.width, 0, 0, screen.width, screen.height);
  }

  // The box the screen may take: the play area's width, and the window's height less the bar and
  // what the touch controls need beside or below it.
  function Box() {
    const full = document.fullscreenElement === play;
    const touch = play.classList.contains("touch");
    const landscape = innerWidth > innerHeight;
    const height = innerHeight - (full ? 0 : bar.offsetHeight + under.offsetHeight + 16);
    const style = getComputedStyle(play);
    let width = play.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    let room = height;
    if (touch && landscape) width -= Math.min(2 * 180, width * 0.45);  // a pad either side
    else if (touch) room = height - Math.min(330, height * 0.45);       // the pads below
    width = Math.max(160, Math.min(width, (room * 4) / 3));
    return { width, height: (width * 3) / 4 };
  }

  function Layout() {
    const dpr = window.devicePixelRatio || 1;
    const box = Box();
    const deviceWidth = Math.max(1, Math.floor(box.width * dpr));
    const deviceHeight = Math.max(1, Math.floor(box.height * dpr));
    stage.style.width = `${deviceWidth / dpr}px`;
    stage.style.height = `${deviceHeight / dpr}px`;
    downscaled = deviceWidth < screen.width || deviceHeight < screen.height;
    stage.classList.toggle("downscaled", downscaled);
    view.hidden = !downscaled;
    window.brimvolt.view = { deviceWidth, deviceHeight, downscaled };
    if (!downscaled) return;
    if (view.width !== deviceWidth || view.height !== deviceHeight || !out) {
      view.width = deviceWidth;
      view.height = deviceHeight;
      out = viewContext.createImageData(deviceWidth, deviceHeight);
    }
    columns = Spans(deviceWidth, screen.width);
    rows = Spans(deviceHeight, screen.height);
    RedrawAll();
  }

  let shown = { width: screen.width, height: screen.height };
  window.brimvolt.on("present", (rgba, width, height, dirty) => {
    if (width !== shown.width || height !== shown.height) {
      shown = { width, height };
      Layout();
    } else if (downscaled) {
      Downscale(rgba, width, ...dirty);
    }
  });
  // Layout forces the page's styles: once a frame at most, before it is drawn.
  let layoutPending = false;
  function LayoutSoon() {
    if (layoutPending) return;
    layoutPending = true;
    requestAnimationFrame(() => {
      layoutPending = false;
      Layout();
    });
  }
  addEventListener("resize", LayoutSoon);
  document.addEventListener("fullscreenchange", LayoutSoon);
  window.brimvoltLayout = LayoutSoon;
  LayoutSoon();
})();
