// Draws the application icon (a blue rounded square with the white corners of
// a capture frame) and writes it as a PNG. Run it again only to change the
// icon; the build takes the committed file as it is.
//   node build/draw-icon.mjs [output path]

import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const size = 256;
const samples = 4; // per axis, for smooth edges

function insideRoundedSquare(x, y) {
  const inset = 8;
  const radius = 56;
  const lo = inset + radius;
  const hi = size - inset - radius;
  const cx = Math.min(Math.max(x, lo), hi);
  const cy = Math.min(Math.max(y, lo), hi);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2;
}

// Four L-shaped brackets around the centre, like the corners of a selection.
function insideBrackets(x, y) {
  const near = 64;
  const far = size - 64;
  const arm = 44;
  const width = 16;
  for (const [ox, dx] of [[near, 1], [far, -1]]) {
    for (const [oy, dy] of [[near, 1], [far, -1]]) {
      const along = (x - ox) * dx;
      const across = (y - oy) * dy;
      if (along >= 0 && along <= arm && across >= 0 && across <= width) return true;
      if (across >= 0 && across <= arm && along >= 0 && along <= width) return true;
    }
  }
  return false;
}

function insideDot(x, y) {
  return (x - size / 2) ** 2 + (y - size / 2) ** 2 <= 18 ** 2;
}

function pixel(px, py) {
  let cover = 0;
  let white = 0;
  for (let sy = 0; sy < samples; sy += 1) {
    for (let sx = 0; sx < samples; sx += 1) {
      const x = px + (sx + 0.5) / samples;
      const y = py + (sy + 0.5) / samples;
      if (!insideRoundedSquare(x, y)) continue;
      cover += 1;
      if (insideBrackets(x, y) || insideDot(x, y)) white += 1;
    }
  }
  const n = samples * samples;
  if (cover === 0) return [0, 0, 0, 0];
  // Vertical gradient from a light to a deeper blue.
  const t = py / (size - 1);
  const blue = [0x4d + (0x21 - 0x4d) * t, 0x9b + (0x69 - 0x9b) * t, 0xff + (0xd6 - 0xff) * t];
  const w = white / cover;
  const rgb = blue.map((channel) => Math.round(channel * (1 - w) + 255 * w));
  return [...rgb, Math.round((255 * cover) / n)];
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

const raw = Buffer.alloc(size * (1 + size * 4));
for (let y = 0; y < size; y += 1) {
  const row = y * (1 + size * 4);
  raw[row] = 0; // no filter
  for (let x = 0; x < size; x += 1) raw.set(pixel(x, y), row + 1 + x * 4);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);

const output = process.argv[2] ?? new URL('../assets/app-icon.png', import.meta.url);
writeFileSync(output, png);
