// The finished recording's player: a video element playing the trimmed range.
// It starts at the trim start once the file holds its pictures, stops at the
// trim end, follows the element's time while playing, and can be unloaded so
// the host may delete the file. Written against the few members of a media
// element it uses, so its rules run the same against a fake in tests.

import type { TrimRange } from './recordingGeometry';

/** The time ranges an element holds, as `HTMLMediaElement.buffered` gives them. */
export interface HeldRanges {
  readonly length: number;
  start(index: number): number;
  end(index: number): number;
}

export interface MediaLike {
  currentTime: number;
  readonly paused: boolean;
  readonly buffered: HeldRanges;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

export interface PlayerState {
  position: number;
  playing: boolean;
}

export interface PlayerEnv {
  /** The trim range in force. */
  range(): TrimRange;
  /** The position in seconds and whether it plays, as the views show them. */
  report(state: Partial<PlayerState>): void;
  state(): PlayerState;
  /** The system's media session, cleared when the player leaves. */
  clearMediaSession(): void;
  /** Resolves after `ms` milliseconds. */
  after(ms: number): Promise<void>;
}

/** How often the position follows the player, in milliseconds. */
export const positionTickMs = 100;

/** A time this close to the element's own, in seconds, is where it stands (a frame at 24 a second is 42 ms). */
export const standsAtSeconds = 0.05;

/** How often a file opened afresh is looked at until it holds the time Play starts at, in milliseconds. */
export const heldPollMs = 50;
/** How long Play waits for a file opened afresh to hold that time before it gives up, in milliseconds. */
export const heldWaitMs = 30_000;
/** How far, in seconds, the first picture held may lie past the time asked for (a fragment's first frame). */
export const heldSlackSeconds = 0.25;

/**
 * Where the element can start at `from`: `from` itself when a held range covers it, the start of the
 * held range that begins just after it, or null while nothing there is held yet.
 */
export function heldStart(held: HeldRanges, from: number): number | null {
  for (let i = 0; i < held.length; i += 1) {
    const start = held.start(i);
    const end = held.end(i);
    if (start <= from + heldSlackSeconds && from < end) return Math.max(from, start);
  }
  return null;
}

/**
 * The web view's media player, once it holds the whole clip, stalls for good when it plays after a seek:
 * Play then reports playing while the time never moves. So the player seeks only where it must, and a
 * Play that has to start away from where the element stands, or after the element was moved, opens the
 * recording afresh, read from that time on, and starts there. The same player drops a seek made on a
 * freshly opened file before it holds the pictures at the time asked for (it then plays from 00:00):
 * the file opened afresh is sought only once it holds them.
 */
export class RecordingPlayer {
  private media: MediaLike | null = null;
  private reopen: ((from: number) => void) | null = null;
  /** Counts the files opened, so a wait for an earlier one's pictures ends when a new one opens. */
  private opening = 0;
  /** The element has not been moved since its file opened, so it can play on from where it stands. */
  private unmoved = false;
  /** Where the file being opened afresh starts playing; null for the trim start. */
  private startAt: number | null = null;

  constructor(private readonly env: PlayerEnv) {}

  attach(media: MediaLike | null): void {
    this.media = media;
  }

  /**
   * How the element's file is opened afresh, read from a time on; without one (a plain file), Play seeks
   * and plays.
   */
  reopenWith(reopen: ((from: number) => void) | null): void {
    this.reopen = reopen;
  }

  /** The file's metadata came in: play from the trim start, or where the Play that reopened it asked. */
  async loaded(): Promise<void> {
    const media = this.media;
    if (!media) return;
    const from = this.startAt ?? this.env.range().start;
    this.startAt = null;
    const opening = ++this.opening;
    this.env.report({ position: from });
    if (Math.abs(media.currentTime - from) > standsAtSeconds) {
      const at = await this.heldFrom(media, from, opening);
      if (at === null) return;
      media.currentTime = at;
    }
    this.unmoved = true;
    await this.start(media);
  }

  /**
   * Waits until the element holds the pictures at `from` and answers where to start; null when another
   * file opened, the element went, or the pictures did not come in time (the player then stays paused).
   */
  private async heldFrom(media: MediaLike, from: number, opening: number): Promise<number | null> {
    for (let waited = 0; waited <= heldWaitMs; waited += heldPollMs) {
      if (opening !== this.opening || media !== this.media) return null;
      const at = heldStart(media.buffered, from);
      if (at !== null) return at;
      await this.env.after(heldPollMs);
    }
    return null;
  }

  /** The element reached the clip's end, past the trim end: the next Play starts from the trim start. */
  ended(): void {
    this.unmoved = false;
    this.env.report({ playing: false, position: this.env.range().end });
  }

  /** Every tick while playing: stop at the trim end, else follow the element. */
  tick(): void {
    const media = this.media;
    if (!media || !this.env.state().playing) return;
    const { end } = this.env.range();
    if (media.currentTime >= end - 0.01) {
      media.pause();
      this.moveTo(media, end);
      this.env.report({ playing: false, position: end });
      return;
    }
    this.env.report({ position: media.currentTime });
  }

  /** Play/Pause: a position outside the range starts again from the trim start. */
  async toggle(): Promise<void> {
    const media = this.media;
    if (!media) return;
    if (this.env.state().playing) {
      media.pause();
      this.env.report({ playing: false });
      return;
    }
    // The element's own time is where a pause left it; the reported position lags it by up to a tick.
    const { start, end } = this.env.range();
    const at = media.currentTime;
    const from = at >= start && at < end - 0.02 ? at : start;
    this.env.report({ position: from });
    if (this.reopen && !(this.unmoved && from === at)) {
      this.startAt = from;
      this.reopen(from);
      return;
    }
    this.moveTo(media, from);
    await this.start(media);
  }

  /** Jumps to a time (the time field), pausing first. */
  seek(seconds: number): void {
    const media = this.media;
    if (media) {
      media.pause();
      this.moveTo(media, seconds);
    }
    this.env.report({ playing: false, position: seconds });
  }

  pauseForEdit(): void {
    this.media?.pause();
    this.env.report({ playing: false });
  }

  /** A new trim range: a player now outside it pauses and jumps to the new start. */
  trimmed(range: TrimRange): void {
    const media = this.media;
    if (!media) return;
    if (media.currentTime < range.start || media.currentTime > range.end) {
      media.pause();
      this.moveTo(media, range.start);
      this.env.report({ playing: false, position: range.start });
    }
  }

  /** Leaving the playback view: the element lets go of the file. */
  unload(): void {
    this.opening += 1;
    const media = this.media;
    if (media) {
      media.pause();
      media.removeAttribute('src');
      media.load();
    }
    this.env.clearMediaSession();
    this.env.report({ playing: false });
  }

  /** Puts the element at `seconds` unless it stands there already. */
  private moveTo(media: MediaLike, seconds: number): void {
    if (Math.abs(media.currentTime - seconds) <= standsAtSeconds) return;
    media.currentTime = seconds;
    this.unmoved = false;
  }

  private async start(media: MediaLike): Promise<void> {
    try {
      await media.play();
      this.env.report({ playing: true });
    } catch {
      // A refused start (no gesture of the user's when the take ended by itself) leaves the web view's
      // player stalled as a seek does: the user's Play opens the file afresh.
      this.unmoved = false;
      this.env.report({ playing: false });
    }
  }
}
