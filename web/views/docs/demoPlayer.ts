// The demo player's state machine and what it shows: which frame, how full each progress segment is
// and the time text. Pure, so the view only feeds it animation frames.

export type DemoPhase = 'playing' | 'paused' | 'ended';

export interface PlayerState {
  phase: DemoPhase;
  elapsed: number;
}

export type PlayerAction = { kind: 'tick'; elapsed: number } | { kind: 'replay' } | { kind: 'toggle' };

export const DEMO_DURATIONS = { shortcut: 4000, menu: 3000 } as const;

/** Playing from the start, or already ended when the system asks for reduced motion. */
export function initial_player_state(duration: number, reducedMotion: boolean): PlayerState {
  return reducedMotion ? { phase: 'ended', elapsed: duration } : { phase: 'playing', elapsed: 0 };
}

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

export function player_step(state: PlayerState, action: PlayerAction, duration: number): PlayerState {
  switch (action.kind) {
    case 'tick': {
      if (state.phase !== 'playing') return state;
      const elapsed = clamp(action.elapsed, 0, duration);
      return elapsed >= duration ? { phase: 'ended', elapsed: duration } : { phase: 'playing', elapsed };
    }
    case 'replay':
      return { phase: 'playing', elapsed: 0 };
    case 'toggle':
      if (state.phase === 'playing') return { phase: 'paused', elapsed: state.elapsed };
      if (state.phase === 'paused') return { phase: 'playing', elapsed: state.elapsed };
      return { phase: 'playing', elapsed: 0 };
  }
}

/** The demo frame 0, 1 or 2. */
export function demo_frame(state: PlayerState, duration: number): number {
  if (state.phase === 'ended') return 2;
  return clamp(Math.floor((3 * state.elapsed) / duration), 0, 2);
}

/** How full each of the four progress segments is, 0 to 1. */
export function segment_fills(elapsed: number, duration: number): number[] {
  const progress = clamp(elapsed / duration, 0, 1);
  return [0, 1, 2, 3].map((index) => Math.min(1, Math.max(0, 4 * progress - index)));
}

/** "0:" and the rounded seconds in two digits. */
export function format_demo_time(milliseconds: number): string {
  return `0:${String(Math.round(milliseconds / 1000)).padStart(2, '0')}`;
}

export function demo_time_text(elapsed: number, duration: number): string {
  return `${format_demo_time(elapsed)} / ${format_demo_time(duration)}`;
}
