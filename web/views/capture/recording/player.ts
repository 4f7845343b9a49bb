// The finished recording's player: a video element playing the trimmed range.
// It starts at the trim start once the file's metadata is in, stops at the
// trim end, follows the element's time while playing, and can be unloaded so
// the host may delete the file. Written against the few members of a media
// element it uses, so its rules run the same against a fake in tests.

import type { TrimRange } from './recordingGeometry';

export interface MediaLike {
  currentTime: number;
  readonly paused: boolean;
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
}

/** How often the position follows the player, in milliseconds. */
export const positionTickMs = 100;

/** A time this close to the element's own, in seconds, is where it stands (a frame at 24 a second is 42 ms). */
export const standsAtSeconds = 0.05;

/**
 * The web view's media player, once it holds the whole clip, stalls for good when it plays after a seek:
 * Play then reports playing while the time never moves. A seek made while the file opens, before its
 * pictures are in, is safe. So the player seeks only where it must, and a Play that has to start away
 * from where the element stands, or after the element was moved, opens the recording afresh and starts
 * there while it opens.
 */
export class RecordingPlayer {
  private media: MediaLike | null = null;
  private reopen: (() => void) | null = null;
  /** The element has not been moved since its file opened, so it can play on from where it stands. */
  private unmoved = false;
  /** Where the file being opened afresh starts playing; null for the trim start. */
  private startAt: number | null = null;

  constructor(private readonly env: PlayerEnv) {}

  attach(media: MediaLike | null): void {
    this.media = media;
  }

  /** How the element's file is opened afresh; without one (a plain file), Play seeks and plays. */
  reopenWith(reopen: (() => void) | null): void {
    this.reopen = reopen;
  }

  /** The file's metadata came in: play from the trim start, or where the Play that reopened it asked. */
  async loaded(): Promise<void> {
    const media = this.media;
    if (!media) return;
    const from = this.startAt ?? this.env.range().start;
    this.startAt = null;
    if (Math.abs(media.currentTime - from) > standsAtSeconds) media.currentTime = from;
    this.unmoved = true;
    this.env.report({ position: from });
    await this.start(media);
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
      this.reopen();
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
