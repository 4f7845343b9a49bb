// Streams a fragmented recording into the player through Media Source
// Extensions: the web view's media player does not read the shell's file
// protocol, and a recording read whole would cost the page gigabytes for a long
// take. The file is read in byte ranges a little ahead of the playing position,
// what lies far behind or ahead is let go, and a jump starts reading at the
// fragment that holds the new time.

import { boxAt, fragmentFor, fragmentSeconds, readFragmentIndex, readStreamHeader, type FragmentStart, type StreamHeader } from './mp4Boxes';

export interface RangeReader {
  /** Up to `length` bytes from `offset` (fewer at the end), and the file's size as it stands. */
  read(offset: number, length: number): Promise<{ bytes: Uint8Array<ArrayBuffer>; size: number }>;
}

export interface TimeRangesLike {
  readonly length: number;
  start(index: number): number;
  end(index: number): number;
}

export interface SourceBufferLike {
  readonly updating: boolean;
  readonly buffered: TimeRangesLike;
  appendBuffer(data: Uint8Array<ArrayBuffer>): void;
  remove(start: number, end: number): void;
  abort(): void;
  addEventListener(type: 'updateend' | 'error', listener: () => void): void;
  removeEventListener(type: 'updateend' | 'error', listener: () => void): void;
}

export interface MediaSourceLike {
  readonly readyState: string;
  duration: number;
  addSourceBuffer(type: string): SourceBufferLike;
  endOfStream(): void;
}

/** The player element as the stream follows it. */
export interface StreamedMedia {
  readonly currentTime: number;
  addEventListener(type: 'seeking' | 'timeupdate', listener: () => void): void;
  removeEventListener(type: 'seeking' | 'timeupdate', listener: () => void): void;
}

/** How far ahead of the playing position the player is fed, in seconds. */
export const aheadSeconds = 30;
/** How much already played the player keeps, in seconds, for a short step back. */
export const behindSeconds = 10;
/** The bytes asked for at a time: about a second of a full-screen recording. */
export const chunkBytes = 2 * 1024 * 1024;
/** The bytes read first: the header boxes of a fragmented recording are a few kilobytes. */
const headBytes = 64 * 1024;

const notStreamable = 'The recording is not a streamable MP4.';

export class RecordingStream {
  private header: StreamHeader | null = null;
  /** The header boxes, given to the player again after each jump. */
  private init: Uint8Array<ArrayBuffer> | null = null;
  private buffer: SourceBufferLike | null = null;
  private media: StreamedMedia | null = null;
  private size = 0;
  /** Where the next read starts. */
  private next = 0;
  private index: FragmentStart[] = [];
  /** Whether `index` lists every fragment (the file ends with its fragment index). */
  private indexed = false;
  /** The reading of the fragment index, begun at the first jump. */
  private indexRead: Promise<void> | null = null;
  /** Moves on at each jump, so reads begun before it are dropped. */
  private generation = 0;
  /** Moves on at each seek of the player, so only the newest one jumps. */
  private seekTicket = 0;
  /** Where the read under way started; -1 when none is. */
  private reading = -1;
  /** The next read does not follow the last: the player's parser starts afresh. */
  private jumped = false;
  private closed = false;
  private wakeUp: (() => void) | null = null;
  private readonly poke = (): void => this.wake();
  private readonly onSeeking = (): void => void this.seek();

  constructor(
    private readonly reader: RangeReader,
    private readonly source: MediaSourceLike,
    /** The recording's length as the host measured it. */
    private readonly seconds: number,
    private readonly onFailure: (failure: unknown) => void,
    /** Where the player starts, in seconds: the reading begins at the fragment that holds it. */
    private readonly startAt = 0,
  ) {}

  /** The media source is open: read the header and feed the player until closed. */
  async start(): Promise<void> {
    try {
      await this.open();
      await this.readFromStart();
      await this.pump();
    } catch (failure) {
      if (!this.closed) this.onFailure(failure);
    }
  }

  /** Follows the player's position; returns the function that stops following. */
  watch(media: StreamedMedia | null): () => void {
    this.media = media;
    media?.addEventListener('seeking', this.onSeeking);
    media?.addEventListener('timeupdate', this.poke);
    this.wake();
    return () => {
      media?.removeEventListener('seeking', this.onSeeking);
      media?.removeEventListener('timeupdate', this.poke);
      if (this.media === media) this.media = null;
    };
  }

  close(): void {
    this.closed = true;
    this.wake();
  }

  private async open(): Promise<void> {
    const head = await this.reader.read(0, headBytes);
    this.size = head.size;
    const header = readStreamHeader(head.bytes);
    if (!header) throw new Error(notStreamable);
    this.header = header;
    this.buffer = this.source.addSourceBuffer(header.mimeType);
    this.init = head.bytes.slice(0, header.initEnd);
    // Everything a jump reads is in place before the header goes to the player: the player takes its
    // metadata from the header and the page jumps to the trim start at once, before the append below
    // has ended. That jump may read the fragment index, which must then not be replaced.
    this.next = header.initEnd;
    this.index = [{ offset: header.initEnd, seconds: 0 }];
    await this.append(this.init);
    // The header of a file written as it happens promises no length, and the player takes it as endless:
    // it could then jump only within what it holds.
    const known = this.source.duration;
    if (this.seconds > 0 && !(Number.isFinite(known) && known >= this.seconds)) this.source.duration = this.seconds;
  }

  /**
   * A file opened to play from a later time is read from the fragment that holds it: the player waits
   * for those pictures before it goes there, and would wait long on a take read from its beginning.
   */
  private async readFromStart(): Promise<void> {
    if (this.startAt <= 0) return;
    const fragment = await this.fragmentAt(this.startAt);
    // A jump of the player's own meanwhile has set where to read.
    if (fragment && this.generation === 0 && this.next === this.header?.initEnd) this.next = fragment.offset;
  }

  /** The fragment index at the end of a finished file; a file cut short has none and is walked when needed. */
  private async readIndex(): Promise<void> {
    if (this.size < 16) return;
    const tail = await this.reader.read(this.size - 16, 16);
    const mfro = boxAt(tail.bytes, 0);
    if (!mfro || mfro.type !== 'mfro' || tail.bytes.length < 16) return;
    const length = new DataView(tail.bytes.buffer, tail.bytes.byteOffset).getUint32(12);
    if (length < 16 || length > this.size) return;
    const mfra = await this.reader.read(this.size - length, length);
    const index = readFragmentIndex(mfra.bytes, this.header!);
    if (index.length === 0) return;
    this.index = index;
    this.indexed = true;
  }

  private async pump(): Promise<void> {
    while (!this.closed) {
      const generation = this.generation;
      if (this.next >= this.size) {
        this.end();
        await this.sleep();
        continue;
      }
      if (this.bufferedAhead() > aheadSeconds) {
        await this.sleep();
        continue;
      }
      const from = this.next;
      this.reading = from;
      try {
        await this.feed(from, generation);
      } finally {
        this.reading = -1;
      }
    }
  }

  /** Reads the next chunk from `from` and hands it to the player, unless a jump came in between. */
  private async feed(from: number, generation: number): Promise<void> {
    const read = await this.reader.read(from, chunkBytes);
    if (generation !== this.generation || this.closed) return;
    this.size = read.size;
    if (read.bytes.length === 0) {
      this.size = from;  // the file ends here after all
      return;
    }
    await this.letGo();
    // A jump may come in while the player lets go; the bytes read before it would then land inside the
    // new position's boxes.
    if (generation !== this.generation || this.closed) return;
    if (this.jumped) {
      await this.restartParser();
      if (generation !== this.generation || this.closed) return;
    }
    await this.append(read.bytes);
    if (generation === this.generation) this.next = from + read.bytes.length;
  }

  /** The player jumped: if the new time is not held, read on from the fragment that holds it. */
  private async seek(): Promise<void> {
    const media = this.media;
    if (!media || !this.header || this.holds(media.currentTime)) return;
    const ticket = ++this.seekTicket;
    try {
      const fragment = await this.fragmentAt(media.currentTime);
      // The read under way may be that fragment already (the first, when playing starts).
      if (ticket !== this.seekTicket || !fragment || fragment.offset === this.reading) return;
      this.generation += 1;
      this.next = fragment.offset;
      this.jumped = true;
      this.wake();
    } catch (failure) {
      if (!this.closed) this.onFailure(failure);
    }
  }

  private async fragmentAt(seconds: number): Promise<FragmentStart | undefined> {
    // Read at the first jump rather than at the start, so the first picture waits for nothing more.
    this.indexRead ??= this.readIndex();
    await this.indexRead;
    // A file without its index is walked fragment by fragment from the last one known.
    while (!this.indexed) {
      const last = this.index[this.index.length - 1]!;
      if (last.seconds > seconds) break;
      const found = await this.fragmentAfter(last.offset);
      if (!found) break;
      this.index.push(found);
    }
    return fragmentFor(this.index, seconds);
  }

  /** The fragment after the one at `offset`, read box by box; undefined at the end. */
  private async fragmentAfter(offset: number): Promise<FragmentStart | undefined> {
    let at = offset;
    let first = true;
    while (at < this.size) {
      const { bytes } = await this.reader.read(at, 4096);
      const box = boxAt(bytes, 0);
      if (!box) return undefined;
      if (box.type === 'moof' && !first) {
        const moof = box.size <= bytes.length ? bytes : (await this.reader.read(at, box.size)).bytes;
        const seconds = fragmentSeconds(moof, this.header!);
        if (seconds !== null) return { offset: at, seconds };
      }
      first = false;
      at += box.size;
    }
    return undefined;
  }

  private async restartParser(): Promise<void> {
    this.jumped = false;
    // The bytes before the jump may have ended inside a box; the parser drops what it holds of it, and
    // the web view's player forgets the header boxes with it, so they are given again.
    if (this.source.readyState === 'open' && this.buffer && !this.buffer.updating) this.buffer.abort();
    if (this.init) await this.append(this.init);
  }

  /** Lets go of what lies well behind or ahead of the playing position. */
  private async letGo(): Promise<void> {
    const buffer = this.buffer;
    const now = this.playerAt();
    if (!buffer) return;
    const keepFrom = now - behindSeconds;
    const keepTo = now + aheadSeconds + behindSeconds;
    for (let i = 0; i < buffer.buffered.length; i += 1) {
      const start = buffer.buffered.start(i);
      const end = buffer.buffered.end(i);
      if (start < keepFrom) await this.update(() => buffer.remove(start, Math.min(end, keepFrom)));
      if (end > keepTo) await this.update(() => buffer.remove(Math.max(start, keepTo), end));
    }
  }

  private holds(seconds: number): boolean {
    const ranges = this.buffer?.buffered;
    if (!ranges) return false;
    for (let i = 0; i < ranges.length; i += 1) if (ranges.start(i) <= seconds && seconds < ranges.end(i)) return true;
    return false;
  }

  /**
   * Where the player plays, as the reading follows it. A file opened to play from a later time is read
   * from there while the player still stands at 0, waiting for those pictures before it goes there.
   */
  private playerAt(): number {
    const now = this.media?.currentTime ?? 0;
    return this.generation === 0 ? Math.max(now, this.startAt) : now;
  }

  private bufferedAhead(): number {
    const ranges = this.buffer?.buffered;
    const now = this.playerAt();
    if (!ranges) return 0;
    for (let i = 0; i < ranges.length; i += 1) {
      if (ranges.start(i) <= now + 0.5 && now < ranges.end(i)) return ranges.end(i) - now;
    }
    return 0;
  }

  private end(): void {
    if (this.source.readyState === 'open' && this.buffer && !this.buffer.updating) this.source.endOfStream();
  }

  private append(bytes: Uint8Array<ArrayBuffer>): Promise<void> {
    return this.update(() => this.buffer!.appendBuffer(bytes));
  }

  /** Runs a change of the source buffer and waits until the player has taken it. */
  private update(change: () => void): Promise<void> {
    const buffer = this.buffer!;
    return new Promise((resolve, reject) => {
      const done = (): void => {
        buffer.removeEventListener('updateend', done);
        buffer.removeEventListener('error', failed);
        resolve();
      };
      const failed = (): void => {
        buffer.removeEventListener('updateend', done);
        buffer.removeEventListener('error', failed);
        reject(new Error('The player could not read the recording.'));
      };
      buffer.addEventListener('updateend', done);
      buffer.addEventListener('error', failed);
      try {
        change();
      } catch (failure) {
        buffer.removeEventListener('updateend', done);
        buffer.removeEventListener('error', failed);
        reject(failure);
      }
    });
  }

  /** Waits for the player to move on, jump or close. */
  private sleep(): Promise<void> {
    if (this.closed) return Promise.resolve();
    return new Promise((resolve) => {
      this.wakeUp = resolve;
    });
  }

  private wake(): void {
    const wakeUp = this.wakeUp;
    this.wakeUp = null;
    wakeUp?.();
  }
}

/** Reads byte ranges of a file through the shell's file protocol. */
export function fetchRangeReader(address: string): RangeReader {
  return {
    async read(offset, length) {
      const reply = await fetch(address, { headers: { Range: `bytes=${offset}-${offset + length - 1}` } });
      if (reply.status === 416) {
        const size = Number(/\/(\d+)$/.exec(reply.headers.get('Content-Range') ?? '')?.[1] ?? offset);
        return { bytes: new Uint8Array(0), size };
      }
      if (reply.status !== 206) throw new Error(`The recording could not be read (${reply.status}).`);
      const size = Number(/\/(\d+)$/.exec(reply.headers.get('Content-Range') ?? '')?.[1]);
      if (!Number.isFinite(size)) throw new Error('The recording could not be read (no length).');
      return { bytes: new Uint8Array(await reply.arrayBuffer()), size };
    },
  };
}
