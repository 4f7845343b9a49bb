import { describe, expect, it } from 'vitest';
import { RecordingPlayer, type MediaLike, type PlayerState } from '../../../views/capture/recording/player';

/**
 * A media element that plays only when told to and keeps a log of what it was asked, seeks among it. As
 * the web view's player does, it drops a seek to a time whose pictures it does not hold yet.
 */
class FakeMedia implements MediaLike {
  private time = 0;
  paused = true;
  /** The time ranges held: all of the clip unless a test says otherwise. */
  held: [number, number][] = [[0, 100]];
  get buffered() {
    return { length: this.held.length, start: (i: number) => this.held[i]![0], end: (i: number) => this.held[i]![1] };
  }
  get currentTime(): number {
    return this.time;
  }
  set currentTime(seconds: number) {
    if (!this.held.some(([start, end]) => start <= seconds && seconds < end)) {
      this.log.push(`seek-dropped@${seconds}`);
      return;
    }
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
  // What happens while the player waits: each wait runs the next step a test gave, if any.
  const whileWaiting: (() => void)[] = [];
  let waits = 0;
  const player = new RecordingPlayer({
    range: () => trim,
    state: () => state,
    report: (patch) => Object.assign(state, patch),
    clearMediaSession: () => (cleared += 1),
    after: async () => {
      waits += 1;
      whileWaiting.shift()?.();
    },
  });
  player.attach(media);
  return { media, state, player, trim, cleared: () => cleared, whileWaiting, waits: () => waits };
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
    const reopened: number[] = [];
    player.reopenWith((from) => reopened.push(from));
    await player.loaded();
    media.reaches(5);
    await player.toggle(); // pause
    await player.toggle(); // and play on from where it stands
    expect(reopened).toEqual([]);
    expect(media.log).toEqual(['seek@2', 'play@2', 'pause', 'play@5']);
    // The time field moved it: Play opens the file again, read from that time, and starts there.
    player.seek(3.5);
    await player.toggle();
    expect(reopened).toEqual([3.5]);
    expect(state).toEqual({ position: 3.5, playing: false });
    media.reaches(0);
    await player.loaded();
    expect(media.log.slice(-2)).toEqual(['seek@3.5', 'play@3.5']);
    expect(state).toEqual({ position: 3.5, playing: true });
    // Stopped at the trim end, Play starts from the trim start in a file opened afresh.
    media.reaches(8);
    player.tick();
    await player.toggle();
    expect(reopened).toEqual([3.5, 2]);
    media.reaches(0);
    await player.loaded();
    expect(media.log.slice(-2)).toEqual(['seek@2', 'play@2']);
  });

  it('opens the file afresh for the Play that follows a start the web view refused', async () => {
    const { media, state, player } = setUp({ start: 0, end: 4 });
    const reopened: number[] = [];
    player.reopenWith((from) => reopened.push(from));
    media.refuse = true;
    await player.loaded();
    media.refuse = false;
    await player.toggle();
    expect(reopened).toEqual([0]);
    await player.loaded();
    expect(media.log).toEqual(['play@0', 'play@0']);
    expect(state).toEqual({ position: 0, playing: true });
  });

  // A file opened afresh holds nothing at first, and the web view's player drops a seek to a time it does
  // not hold: it would then play from 00:00, the part the user cut first.
  it.each([
    { name: 'after a trim, from the trim start', trim: { start: 4.4, end: 8 }, jump: null, from: 4.4, held: [4, 8], log: ['seek@4.4', 'play@4.4'] },
    { name: 'after a jump with the time field, from the time chosen', trim: { start: 0, end: 8 }, jump: 6, from: 6, held: [6, 8], log: ['seek@6', 'play@6'] },
    {
      name: 'from the first picture held when it comes a little after the time asked for',
      trim: { start: 0, end: 8 },
      jump: 6,
      from: 6,
      held: [6.04, 8],
      log: ['seek@6.04', 'play@6.04'],
    },
  ])('a Play that opens the file afresh goes there only once the file holds it: $name', async ({ trim, jump, from, held, log }) => {
    const range = { start: 0, end: 8 };
    const { media, state, player, whileWaiting } = setUp(range);
    const reopened: number[] = [];
    player.reopenWith((at) => reopened.push(at));
    await player.loaded();
    await player.toggle(); // pause
    Object.assign(range, trim);
    if (jump !== null) player.seek(jump);
    else player.trimmed(range);
    await player.toggle();
    expect(reopened).toEqual([from]);
    // The new file: its header is in, its pictures come after two looks.
    media.log = [];
    media.held = [];
    media.reaches(0);
    whileWaiting.push(() => undefined, () => (media.held = [held as [number, number]]));
    await player.loaded();
    expect(media.log).toEqual(log);
    expect(state).toEqual({ position: from, playing: true });
  });

  it('gives up waiting for a file opened afresh when another opens or the view goes', async () => {
    const { media, state, player, whileWaiting, waits } = setUp();
    media.held = [];
    whileWaiting.push(() => player.unload());
    await player.loaded();
    expect(waits()).toBe(1);
    expect(media.log).toEqual(['pause', 'load:none']);
    expect(state.playing).toBe(false);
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
