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

export class RecordingPlayer {
  private media: MediaLike | null = null;

  constructor(private readonly env: PlayerEnv) {}

  attach(media: MediaLike | null): void {
    this.media = media;
  }

  /** The file's metadata came in: play from the trim start. */
  async loaded(): Promise<void> {
    const media = this.media;
    if (!media) return;
    media.currentTime = this.env.range().start;
    await this.start(media);
  }

  ended(): void {
    this.env.report({ playing: false });
  }

  /** Every tick while playing: stop at the trim end, else follow the element. */
  tick(): void {
    const media = this.media;
    if (!media || !this.env.state().playing) return;
    const { end } = this.env.range();
    if (media.currentTime >= end - 0.01) {
      media.pause();
      media.currentTime = end;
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
    const { start, end } = this.env.range();
    const position = this.env.state().position;
    const from = position >= start && position < end - 0.02 ? position : start;
    media.currentTime = from;
    this.env.report({ position: from });
    await this.start(media);
  }

  /** Jumps to a time (the time field), pausing first. */
  seek(seconds: number): void {
    const media = this.media;
    if (media) {
      media.pause();
      media.currentTime = seconds;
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
      media.currentTime = range.start;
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

  private async start(media: MediaLike): Promise<void> {
    try {
      await media.play();
      this.env.report({ playing: true });
    } catch {
      this.env.report({ playing: false });
    }
  }
}
