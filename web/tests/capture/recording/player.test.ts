import { describe, expect, it } from 'vitest';
import { RecordingPlayer, type MediaLike, type PlayerState } from '../../../views/capture/recording/player';

/** A media element that plays only when told to and keeps a log of what it was asked. */
class FakeMedia implements MediaLike {
  currentTime = 0;
  paused = true;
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
    expect(media.log).toEqual(['play@2']);
    expect(state.playing).toBe(true);
    media.currentTime = 5.5;
    player.tick();
    expect(state.position).toBe(5.5);
    media.currentTime = 7.995; // within 0.01 s of the end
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
    { name: 'resumes from a position inside the range', position: 5, from: 5 },
    { name: 'starts again from the trim start at the end of the range', position: 7.99, from: 2 },
    { name: 'starts from the trim start when the position lies before the range', position: 1, from: 2 },
  ])('play $name', async ({ position, from }) => {
    const { media, state, player } = setUp();
    state.position = position;
    await player.toggle();
    expect(media.log).toEqual([`play@${from}`]);
    expect(state).toEqual({ position: from, playing: true });
    await player.toggle();
    expect(media.paused).toBe(true);
    expect(state.playing).toBe(false);
  });

  it('jumps to the new start when a trim leaves the player outside the range, and stays put inside it', () => {
    const { media, state, player } = setUp();
    media.currentTime = 3;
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
    media.currentTime = 9;
    player.tick();
    expect(state.position).toBe(0);
    player.attach(null);
    await player.loaded();
    await player.toggle();
    expect(media.log).toEqual([]);
  });
});
