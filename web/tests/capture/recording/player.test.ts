import { describe, expect, it } from 'vitest';
import { RecordingPlayer, type MediaLike, type PlayerState } from '../../../views/capture/recording/player';

/** A media element that plays only when told to and keeps a log of what it was asked, seeks among it. */
class FakeMedia implements MediaLike {
  private time = 0;
  paused = true;
  get currentTime(): number {
    return this.time;
  }
  set currentTime(seconds: number) {
    this.log.push(`seek@${seconds}`);
    this.time = seconds;
  }
  /** The element's time moves on by itself, as it does while playing. */
  reaches(seconds: number): void {
    this.time = seconds;
  }
  src: string | null = 'tovenix-file://localhost/rec.mp4';
  refuse = false;
  log: string[] = [];
  play(): Promise<void> {
    this.log.push(`play@${this.currentTime}`);
    if (this.refuse) return Promise.reject(new Error('NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause(): void {
    this.log.push('pause');
    this.paused = true;
  }
  load(): void {
    this.log.push(`load:${this.src ?? 'none'}`);
  }
  removeAttribute(name: string): void {
    if (name === 'src') this.src = null;
  }
}

function setUp(trim = { start: 2, end: 8 }) {
  const media = new FakeMedia();
  const state: PlayerState = { position: 0, playing: false };
  let cleared = 0;
  const player = new RecordingPlayer({
    range: () => trim,
    state: () => state,
    report: (patch) => Object.assign(state, patch),
    clearMediaSession: () => (cleared += 1),
  });
  player.attach(media);
  return { media, state, player, trim, cleared: () => cleared };
}

describe('recording player', () => {
  it('starts at the trim start once the metadata is in, follows the time and stops at the trim end', async () => {
    const { media, state, player } = setUp();
    await player.loaded();
    expect(media.log).toEqual(['seek@2', 'play@2']);
    expect(state.playing).toBe(true);
    media.reaches(5.5);
    player.tick();
    expect(state.position).toBe(5.5);
    media.reaches(8.08); // a tick late, past the end
    player.tick();
    expect(state).toEqual({ position: 8, playing: false });
    expect(media.currentTime).toBe(8);
    expect(media.paused).toBe(true);
  });

  it('reports not playing when the element refuses to play', async () => {
    const { media, state, player } = setUp();
    media.refuse = true;
    await player.loaded();
    expect(state.playing).toBe(false);
  });

  it.each([
    { name: 'resumes where the element stands inside the range', at: 5, log: ['play@5'] },
    { name: 'starts again from the trim start at the end of the range', at: 7.99, log: ['seek@2', 'play@2'] },
    { name: 'starts from the trim start when the element stands before the range', at: 1, log: ['seek@2', 'play@2'] },
  ])('play $name', async ({ at, log }) => {
    const { media, state, player } = setUp();
    media.reaches(at);
    await player.toggle();
    expect(media.log).toEqual(log);
    expect(state.playing).toBe(true);
    await player.toggle();
    expect(media.paused).toBe(true);
    expect(state.playing).toBe(false);
  });

  // The web view's player stalls for good after a seek to about where it stands, once it holds the whole
  // clip: these are the paths that used to make one, each leaving the clip standing still after Play.
  it('never seeks the element to where it stands', async () => {
    // The element refused to start by itself (no gesture) and stands a few milliseconds into the clip.
    const refused = setUp({ start: 0, end: 4 });
    refused.media.refuse = true;
    await refused.player.loaded();
    refused.media.refuse = false;
    refused.media.reaches(0.006);
    await refused.player.toggle();
    expect(refused.media.log).toEqual(['play@0', 'play@0.006']);
    expect(refused.state.playing).toBe(true);
    // Stopped on the tick at the trim end, where it stands already.
    const stopped = setUp();
    stopped.state.playing = true;
    stopped.media.reaches(7.995);
    stopped.player.tick();
    expect(stopped.media.log).toEqual(['pause']);
    expect(stopped.state).toEqual({ position: 8, playing: false });
  });

  it('starts again from the trim start after the element ran to the clip end', async () => {
    const { media, state, player } = setUp();
    await player.loaded();
    player.tick();
    media.reaches(7.94);
    player.tick(); // the last tick before the end
    media.reaches(8.03);
    media.pause();
    player.ended();
    expect(state).toEqual({ position: 8, playing: false });
    await player.toggle();
    expect(media.log.slice(-2)).toEqual(['seek@2', 'play@2']);
    expect(state).toEqual({ position: 2, playing: true });
  });

  it('opens the file afresh for a Play away from where the element stands, and starts there as it opens', async () => {
    const { media, state, player } = setUp();
    let reopened = 0;
    player.reopenWith(() => (reopened += 1));
    await player.loaded();
    media.reaches(5);
    await player.toggle(); // pause
    await player.toggle(); // and play on from where it stands
    expect(reopened).toBe(0);
    expect(media.log).toEqual(['seek@2', 'play@2', 'pause', 'play@5']);
    // The time field moved it: Play opens the file again, and the new file starts at that time.
    player.seek(3.5);
    await player.toggle();
    expect(reopened).toBe(1);
    expect(state).toEqual({ position: 3.5, playing: false });
    media.reaches(0);
    await player.loaded();
    expect(media.log.slice(-2)).toEqual(['seek@3.5', 'play@3.5']);
    expect(state).toEqual({ position: 3.5, playing: true });
    // Stopped at the trim end, Play starts from the trim start in a file opened afresh.
    media.reaches(8);
    player.tick();
    await player.toggle();
    expect(reopened).toBe(2);
    media.reaches(0);
    await player.loaded();
    expect(media.log.slice(-2)).toEqual(['seek@2', 'play@2']);
  });

  it('opens the file afresh for the Play that follows a start the web view refused', async () => {
    const { media, state, player } = setUp({ start: 0, end: 4 });
    let reopened = 0;
    player.reopenWith(() => (reopened += 1));
    media.refuse = true;
    await player.loaded();
    media.refuse = false;
    await player.toggle();
    expect(reopened).toBe(1);
    await player.loaded();
    expect(media.log).toEqual(['play@0', 'play@0']);
    expect(state).toEqual({ position: 0, playing: true });
  });

  it('jumps to the new start when a trim leaves the player outside the range, and stays put inside it', () => {
    const { media, state, player } = setUp();
    media.reaches(3);
    player.trimmed({ start: 1, end: 6 });
    expect(media.log).toEqual([]);
    player.trimmed({ start: 4, end: 6 });
    expect(media.currentTime).toBe(4);
    expect(state).toEqual({ position: 4, playing: false });
  });

  it('seeks where the time field says, and lets go of the file when unloaded', () => {
    const { media, state, player, cleared } = setUp();
    player.seek(6.5);
    expect([media.currentTime, state.position, state.playing]).toEqual([6.5, 6.5, false]);
    player.unload();
    expect(media.log.slice(-2)).toEqual(['pause', 'load:none']);
    expect(cleared()).toBe(1);
  });

  it('does nothing while not playing or without an element', async () => {
    const { media, state, player } = setUp();
    media.reaches(9);
    player.tick();
    expect(state.position).toBe(0);
    player.attach(null);
    await player.loaded();
    await player.toggle();
    expect(media.log).toEqual([]);
  });
});
