import { describe, expect, it } from 'vitest';
import { aheadSeconds, behindSeconds, chunkBytes, RecordingStream, type MediaSourceLike, type RangeReader, type SourceBufferLike, type StreamedMedia } from '../../../views/capture/recording/recordingStream';

// ---- a small fragmented MP4: a video track (id 1, 1000 ticks a second) and a sound track (id 2) ----

function box(type: string, ...parts: Uint8Array[]): Uint8Array {
  const size = 8 + parts.reduce((sum, part) => sum + part.length, 0);
  const out = new Uint8Array(size);
  new DataView(out.buffer).setUint32(0, size);
  out.set([...type].map((c) => c.charCodeAt(0)), 4);
  let at = 8;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
const words = (...values: number[]): Uint8Array => {
  const out = new Uint8Array(values.length * 4);
  values.forEach((value, i) => new DataView(out.buffer).setUint32(i * 4, value));
  return out;
};
const text = (value: string): Uint8Array => new Uint8Array([...value].map((c) => c.charCodeAt(0)));
const zeros = (length: number): Uint8Array => new Uint8Array(length);

function trak(id: number, handler: string, entry: Uint8Array): Uint8Array {
  return box(
    'trak',
    box('tkhd', words(0, 0, 0, id), zeros(68)),
    box(
      'mdia',
      box('mdhd', words(0, 0, 0, 1000, 0, 0)),
      box('hdlr', words(0, 0), text(handler), zeros(13)),
      box('minf', box('stbl', box('stsd', words(0, 1), entry))),
    ),
  );
}

/** A file of `count` one-second fragments of `fragmentBytes` each; its mdat carries the fragment's number. */
function recording(count: number, fragmentBytes: number, withIndex: boolean): { file: Uint8Array; moofs: number[] } {
  const avc1 = box('avc1', zeros(78), box('avcC', new Uint8Array([1, 0x64, 0x00, 0x1f, 0xff])));
  const head = [
    box('ftyp', text('isom'), words(512)),
    box('moov', box('mvhd', zeros(100)), trak(1, 'vide', avc1), trak(2, 'soun', box('mp4a', zeros(28))), box('mvex', zeros(8))),
  ];
  const parts = [...head];
  let at = head.reduce((sum, part) => sum + part.length, 0);
  const moofs: number[] = [];
  for (let n = 0; n < count; n += 1) {
    const moof = box(
      'moof',
      box('mfhd', words(0, n + 1)),
      box('traf', box('tfhd', words(0, 2)), box('tfdt', words(0, n * 1024))),
      box('traf', box('tfhd', words(0, 1)), box('tfdt', words(0, n * 1000))),
    );
    const mdat = box('mdat', words(n), zeros(fragmentBytes - moof.length - 12));
    moofs.push(at);
    parts.push(moof, mdat);
    at += moof.length + mdat.length;
  }
  if (withIndex) {
    const entries = moofs.flatMap((offset, n) => [n * 1000, offset]);
    const entryWords = new Uint8Array(entries.length * 4 + count * 3);
    moofs.forEach((_, n) => entryWords.set(words(entries[2 * n]!, entries[2 * n + 1]!), n * 11));
    const mfra = box('mfra', box('tfra', words(0, 1, 0, count), entryWords), box('mfro', words(0, 0)));
    new DataView(mfra.buffer).setUint32(mfra.length - 4, mfra.length);
    parts.push(mfra);
  }
  const file = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    file.set(part, offset);
    offset += part.length;
  }
  return { file, moofs };
}

// ---- the player's side ----

/**
 * A source buffer that finds each whole fragment in what it is given and holds its second. As the web
 * view's player does, it forgets the header boxes when its parser is reset, and then holds no fragment
 * until it is given them again.
 */
class FakeSourceBuffer implements SourceBufferLike {
  updating = false;
  knowsHeader = false;
  garbled = false;
  held = new Set<number>();
  pending = new Uint8Array(0);
  appended = 0;
  aborts = 0;
  /** Runs once at the next removal, as the player starts it. */
  onRemove: (() => void) | null = null;
  /**
   * Runs once when the header boxes come in, as the web view's player announces the metadata: before
   * the append that brought them has ended, which then takes a turn of the event loop.
   */
  onHeader: (() => void) | null = null;
  private listeners = new Map<string, Set<() => void>>();
  get buffered() {
    const ranges: [number, number][] = [];
    for (const n of [...this.held].sort((a, b) => a - b)) {
      const last = ranges.at(-1);
      if (last && last[1] === n) last[1] = n + 1;
      else ranges.push([n, n + 1]);
    }
    return { length: ranges.length, start: (i: number) => ranges[i]![0], end: (i: number) => ranges[i]![1] };
  }
  appendBuffer(data: Uint8Array): void {
    this.appended += data.length;
    const joined = new Uint8Array(this.pending.length + data.length);
    joined.set(this.pending);
    joined.set(data, this.pending.length);
    let at = 0;
    const view = new DataView(joined.buffer);
    while (at + 8 <= joined.length) {
      const size = view.getUint32(at);
      if (size < 8) {
        this.garbled = true;  // bytes from inside a box taken for a box's header
        break;
      }
      if (at + size > joined.length) break;
      const type = String.fromCharCode(...joined.subarray(at + 4, at + 8));
      if (type === 'moov') this.knowsHeader = true;
      if (type === 'moov' && this.onHeader) {
        const announce = this.onHeader;
        this.onHeader = null;
        announce();
        this.pending = joined.slice(at + size);
        this.updating = true;
        setTimeout(() => this.done(), 0);
        return;
      }
      if (type === 'mdat' && this.knowsHeader) this.held.add(view.getUint32(at + 8));
      at += size;
    }
    this.pending = joined.slice(at);
    this.later();
  }
  remove(start: number, end: number): void {
    const hook = this.onRemove;
    this.onRemove = null;
    hook?.();
    for (const n of [...this.held]) if (n >= start && n + 1 <= end) this.held.delete(n);
    // A removal takes the player a while: other work runs before it is done.
    this.updating = true;
    setTimeout(() => this.done(), 0);
  }
  abort(): void {
    this.aborts += 1;
    this.pending = new Uint8Array(0);
    this.knowsHeader = false;
  }
  addEventListener(type: string, listener: () => void): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: () => void): void {
    this.listeners.get(type)?.delete(listener);
  }
  private later(): void {
    this.updating = true;
    queueMicrotask(() => this.done());
  }
  private done(): void {
    this.updating = false;
    for (const listener of [...(this.listeners.get('updateend') ?? [])]) listener();
  }
}

class FakeMediaSource implements MediaSourceLike {
  readyState = 'open';
  // What the web view's player makes of a fragmented file's header: no end.
  duration = Number.POSITIVE_INFINITY;
  types: string[] = [];
  buffer = new FakeSourceBuffer();
  addSourceBuffer(type: string): SourceBufferLike {
    this.types.push(type);
    return this.buffer;
  }
  endOfStream(): void {
    this.readyState = 'ended';
  }
}

class FakeMedia implements StreamedMedia {
  currentTime = 0;
  private listeners = new Map<string, Set<() => void>>();
  addEventListener(type: string, listener: () => void): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: () => void): void {
    this.listeners.get(type)?.delete(listener);
  }
  fire(type: string): void {
    for (const listener of [...(this.listeners.get(type) ?? [])]) listener();
  }
}

function fileReader(file: Uint8Array): RangeReader & { reads: [number, number][] } {
  const reads: [number, number][] = [];
  return {
    reads,
    read: async (offset, length) => {
      reads.push([offset, length]);
      return { bytes: file.slice(offset, Math.min(file.length, offset + length)), size: file.length };
    },
  };
}

/** Lets every read, append and removal under way finish: removals take a timer's turn, the rest microtasks. */
const settle = async (): Promise<void> => {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

function play(file: Uint8Array, seconds: number, prepare?: (buffer: FakeSourceBuffer, media: FakeMedia) => void, startAt = 0) {
  const reader = fileReader(file);
  const source = new FakeMediaSource();
  const media = new FakeMedia();
  prepare?.(source.buffer, media);
  const failures: unknown[] = [];
  const stream = new RecordingStream(reader, source, seconds, (failure) => failures.push(failure), startAt);
  stream.watch(media);
  void stream.start();
  return { reader, source, media, failures, stream, buffer: source.buffer };
}

describe('RecordingStream', () => {
  // A long take: 600 one-second fragments of 256 KiB, 150 MiB in all.
  const long = recording(600, 256 * 1024, true);

  it('feeds the player the header and about half a minute ahead, in byte ranges, not the whole file', async () => {
    const { reader, source, buffer, failures, stream } = play(long.file, 600);
    await settle();
    expect(failures).toEqual([]);
    expect(source.types).toEqual(['video/mp4; codecs="avc1.64001f,mp4a.40.2"']);
    // The player can jump anywhere in the take from the start.
    expect(source.duration).toBe(600);
    expect(buffer.buffered.start(0)).toBe(0);
    const ahead = buffer.buffered.end(0);
    expect(ahead).toBeGreaterThan(aheadSeconds);
    expect(ahead).toBeLessThan(aheadSeconds + 12);
    expect(buffer.appended).toBeLessThan(long.file.length / 10);
    expect(Math.max(...reader.reads.map(([, length]) => length))).toBeLessThanOrEqual(chunkBytes);
    stream.close();
  });

  it('reads on as the position moves and lets go of what lies far behind', async () => {
    const { media, buffer, stream } = play(long.file, 600);
    await settle();
    for (let t = 1; t <= 90; t += 1) {
      media.currentTime = t;
      media.fire('timeupdate');
      await settle();
    }
    const ranges = buffer.buffered;
    expect(ranges.start(0)).toBeGreaterThanOrEqual(90 - behindSeconds - 1);
    expect(ranges.end(ranges.length - 1)).toBeGreaterThan(90 + aheadSeconds);
    expect(buffer.held.size).toBeLessThan(aheadSeconds + behindSeconds + 12);
    stream.close();
  });

  it.each([
    ['a finished take, through its fragment index', true],
    ['a take cut short, walking its fragments', false],
  ])('jumps to the fragment that holds a new time in %s', async (_, withIndex) => {
    const take = recording(400, 64 * 1024, withIndex);
    const { reader, media, buffer, failures, stream } = play(take.file, 400);
    await settle();
    media.currentTime = 300.5;
    media.fire('seeking');
    await settle();
    expect(failures).toEqual([]);
    expect(buffer.held.has(300)).toBe(true);
    expect(buffer.held.has(299)).toBe(false);
    expect(buffer.held.has(5)).toBe(false);
    // The first read after the jump starts at that fragment, and the parser forgot the bytes before it.
    expect(reader.reads.some(([offset]) => offset === take.moofs[300])).toBe(true);
    expect(buffer.aborts).toBeGreaterThan(0);
    stream.close();
  });

  it.each([
    ['a finished take, through its fragment index', true],
    ['a take cut short, walking its fragments', false],
  ])('opened to play from a later time, reads %s from the fragment that holds it', async (_, withIndex) => {
    const take = recording(400, 64 * 1024, withIndex);
    // The player stays at 0 until the pictures at the start time are in.
    const { reader, buffer, failures, stream } = play(take.file, 400, undefined, 250.5);
    await settle();
    expect(failures).toEqual([]);
    expect(buffer.held.has(250)).toBe(true);
    expect(buffer.held.has(249)).toBe(false);
    expect(buffer.held.has(0)).toBe(false);
    // Only box headers are read on the way there (a take cut short has no index to look it up in).
    expect(reader.reads.some(([offset, length]) => offset < take.moofs[250]! && length === chunkBytes)).toBe(false);
    stream.close();
  });

  it('starts a jump that comes while the player lets go of old data at the new position', async () => {
    // Fragments that do not divide a read: a read ends inside a box.
    const take = recording(400, 100_000, true);
    const { media, buffer, failures, stream } = play(take.file, 400);
    await settle();
    buffer.onRemove = () => {
      media.currentTime = 300.5;
      media.fire('seeking');
    };
    media.currentTime = 100.5;
    media.fire('seeking');
    await settle();
    expect(failures).toEqual([]);
    expect(buffer.garbled).toBe(false);
    expect(buffer.held.has(300)).toBe(true);
    expect(buffer.held.has(301)).toBe(true);
    stream.close();
  });

  it('ends the stream at the end of the file, and a jump back after it reads again', async () => {
    const short = recording(8, 64 * 1024, true);
    const { source, media, buffer, stream } = play(short.file, 8);
    await settle();
    expect(source.readyState).toBe('ended');
    expect([...buffer.held].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    buffer.held.clear();
    source.readyState = 'open';
    media.currentTime = 3;
    media.fire('seeking');
    await settle();
    expect(buffer.held.has(3)).toBe(true);
    stream.close();
  });

  it.each([
    ['a finished take keeps its fragment index', true],
    ['a take cut short by a full disk plays', false],
  ])('takes the jump to the trim start that comes with the metadata: %s', async (_, withIndex) => {
    const take = recording(400, 64 * 1024, withIndex);
    const { reader, media, buffer, failures, stream } = play(take.file, 400, (buffer, media) => {
      // The page jumps to the trim start as soon as the player has the metadata.
      buffer.onHeader = () => {
        media.currentTime = 0;
        media.fire('seeking');
      };
    });
    await settle();
    expect(failures).toEqual([]);
    expect(buffer.held.has(0)).toBe(true);
    const readsBefore = reader.reads.length;
    media.currentTime = 300.5;
    media.fire('seeking');
    await settle();
    expect(failures).toEqual([]);
    expect(buffer.held.has(300)).toBe(true);
    // With its index the jump reads at the fragment at once, not from the start of the file.
    if (withIndex) expect(reader.reads[readsBefore]?.[0]).toBe(take.moofs[300]);
    stream.close();
  });

  it('says so when the file cannot be streamed', async () => {
    const whole = new Uint8Array([...box('ftyp', text('isom')), ...box('moov', box('mvhd', zeros(100))), ...box('mdat', zeros(64))]);
    const { failures } = play(whole, 1);
    await settle();
    expect(failures.map(String)).toEqual(['Error: The recording is not a streamable MP4.']);
  });
});
