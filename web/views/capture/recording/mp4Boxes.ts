// Just enough of the MP4 box layout to stream a fragmented recording to the
// player: where the header boxes end, which codecs the tracks carry, and at
// which byte each fragment starts for a given time (from the fragment index
// at the end of a finished file, or from the fragments themselves).

export interface Box {
  type: string;
  /** Where the box starts in the buffer it was read from. */
  start: number;
  /** Its whole length, header included. */
  size: number;
  /** Its length of header, where its contents begin. */
  header: number;
}

/** A fragment: where its `moof` box starts in the file and its video's first time in seconds. */
export interface FragmentStart {
  offset: number;
  seconds: number;
}

const u32 = (view: DataView, at: number): number => view.getUint32(at);
const u64 = (view: DataView, at: number): number => view.getUint32(at) * 2 ** 32 + view.getUint32(at + 4);
const typeAt = (bytes: Uint8Array, at: number): string => String.fromCharCode(...bytes.subarray(at, at + 4));

/** The box whose header starts at `at`, or null when the header is not all in `bytes` or makes no sense. */
export function boxAt(bytes: Uint8Array, at: number): Box | null {
  if (at + 8 > bytes.length) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let size = u32(view, at);
  let header = 8;
  if (size === 1) {
    if (at + 16 > bytes.length) return null;
    size = u64(view, at + 8);
    header = 16;
  }
  if (size < header) return null;  // a zero size ("to the end") never occurs in what the writer makes
  return { type: typeAt(bytes, at + 4), start: at, size, header };
}

/** The boxes that lie wholly inside [from, to) of `bytes`, one after another. */
export function childBoxes(bytes: Uint8Array, from = 0, to = bytes.length): Box[] {
  const boxes: Box[] = [];
  for (let at = from; at < to; ) {
    const box = boxAt(bytes, at);
    if (!box || at + box.size > to) break;
    boxes.push(box);
    at += box.size;
  }
  return boxes;
}

function child(bytes: Uint8Array, parent: Box, type: string, skip = 0): Box | undefined {
  return childBoxes(bytes, parent.start + parent.header + skip, parent.start + parent.size).find((box) => box.type === type);
}

function path(bytes: Uint8Array, parent: Box, types: string[]): Box | undefined {
  let at: Box | undefined = parent;
  for (const type of types) at = at && child(bytes, at, type);
  return at;
}

interface Track {
  id: number;
  timescale: number;
  /** The codec as a media type's `codecs` parameter names it, or null for one the player is not told of. */
  codec: string | null;
  video: boolean;
}

const hex2 = (value: number): string => value.toString(16).padStart(2, '0');

function sampleCodec(bytes: Uint8Array, stsd: Box): string | null {
  // stsd: version and flags, entry count, then the entries.
  const entry = boxAt(bytes, stsd.start + stsd.header + 8);
  if (!entry) return null;
  if (entry.type === 'avc1' || entry.type === 'avc3') {
    // A visual sample entry has 78 bytes before its own boxes.
    const avcC = childBoxes(bytes, entry.start + entry.header + 78, entry.start + entry.size).find((box) => box.type === 'avcC');
    if (!avcC) return null;
    const at = avcC.start + avcC.header;
    return `${entry.type}.${hex2(bytes[at + 1]!)}${hex2(bytes[at + 2]!)}${hex2(bytes[at + 3]!)}`;
  }
  if (entry.type === 'mp4a') return 'mp4a.40.2';
  return null;
}

function tracks(bytes: Uint8Array, moov: Box): Track[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return childBoxes(bytes, moov.start + moov.header, moov.start + moov.size)
    .filter((box) => box.type === 'trak')
    .flatMap((trak) => {
      const tkhd = child(bytes, trak, 'tkhd');
      const mdhd = path(bytes, trak, ['mdia', 'mdhd']);
      const hdlr = path(bytes, trak, ['mdia', 'hdlr']);
      const stsd = path(bytes, trak, ['mdia', 'minf', 'stbl', 'stsd']);
      if (!tkhd || !mdhd || !hdlr || !stsd) return [];
      const tkhdV1 = bytes[tkhd.start + tkhd.header] === 1;
      const mdhdV1 = bytes[mdhd.start + mdhd.header] === 1;
      return [
        {
          id: u32(view, tkhd.start + tkhd.header + (tkhdV1 ? 20 : 12)),
          timescale: u32(view, mdhd.start + mdhd.header + (mdhdV1 ? 20 : 12)),
          codec: sampleCodec(bytes, stsd),
          video: typeAt(bytes, hdlr.start + hdlr.header + 8) === 'vide',
        },
      ];
    });
}

/** What the start of a fragmented file says: where its header boxes end, its media type, its video track. */
export interface StreamHeader {
  /** The length of the boxes before the first fragment (the player's initialisation). */
  initEnd: number;
  mimeType: string;
  videoTrack: number;
  videoTimescale: number;
}

/**
 * The header of a fragmented MP4 from its first bytes; null when those bytes do not hold a whole
 * `moov` followed by a fragment (a file written in one piece, or too few bytes read).
 */
export function readStreamHeader(bytes: Uint8Array): StreamHeader | null {
  const boxes = childBoxes(bytes);
  const moovIndex = boxes.findIndex((box) => box.type === 'moov');
  const moov = boxes[moovIndex];
  if (!moov || !child(bytes, moov, 'mvex')) return null;
  const found = tracks(bytes, moov);
  const video = found.find((track) => track.video);
  if (!video) return null;
  const codecs = found.map((track) => track.codec).filter((codec): codec is string => codec !== null);
  return {
    initEnd: moov.start + moov.size,
    mimeType: codecs.length > 0 ? `video/mp4; codecs="${codecs.join(',')}"` : 'video/mp4',
    videoTrack: video.id,
    videoTimescale: video.timescale,
  };
}

/** The fragment index (`mfra`) of a finished file: each video fragment's start, in time order. */
export function readFragmentIndex(mfra: Uint8Array, header: StreamHeader): FragmentStart[] {
  const view = new DataView(mfra.buffer, mfra.byteOffset, mfra.byteLength);
  const top = boxAt(mfra, 0);
  if (!top || top.type !== 'mfra') return [];
  for (const tfra of childBoxes(mfra, top.header, Math.min(top.size, mfra.length))) {
    if (tfra.type !== 'tfra') continue;
    let at = tfra.start + tfra.header;
    const version = mfra[at]!;
    if (u32(view, at + 4) !== header.videoTrack) continue;
    const sizes = u32(view, at + 8);
    const count = u32(view, at + 12);
    at += 16;
    // Each entry: time and offset (64 bits in version 1), then three numbers of 1 to 4 bytes.
    const wide = version === 1 ? 8 : 4;
    const rest = (((sizes >> 4) & 3) + 1) + (((sizes >> 2) & 3) + 1) + ((sizes & 3) + 1);
    const entries: FragmentStart[] = [];
    for (let i = 0; i < count && at + 2 * wide + rest <= tfra.start + tfra.size; i += 1) {
      const time = wide === 8 ? u64(view, at) : u32(view, at);
      const offset = wide === 8 ? u64(view, at + 8) : u32(view, at + 4);
      entries.push({ offset, seconds: time / header.videoTimescale });
      at += 2 * wide + rest;
    }
    return entries;
  }
  return [];
}

/** The video's first time in a whole `moof` box, in seconds; null when it carries no video time. */
export function fragmentSeconds(moof: Uint8Array, header: StreamHeader): number | null {
  const view = new DataView(moof.buffer, moof.byteOffset, moof.byteLength);
  const top = boxAt(moof, 0);
  if (!top || top.type !== 'moof') return null;
  for (const traf of childBoxes(moof, top.header, Math.min(top.size, moof.length))) {
    if (traf.type !== 'traf') continue;
    const tfhd = child(moof, traf, 'tfhd');
    const tfdt = child(moof, traf, 'tfdt');
    if (!tfhd || !tfdt || u32(view, tfhd.start + tfhd.header + 4) !== header.videoTrack) continue;
    const at = tfdt.start + tfdt.header;
    const time = moof[at] === 1 ? u64(view, at + 4) : u32(view, at + 4);
    return time / header.videoTimescale;
  }
  return null;
}

/** The fragment to start from to show `seconds`: the last one that starts at or before it. */
export function fragmentFor(index: readonly FragmentStart[], seconds: number): FragmentStart | undefined {
  let found = index[0];
  for (const entry of index) {
    if (entry.seconds > seconds + 1e-6) break;
    found = entry;
  }
  return found;
}
