// Plays one demo: an animation-frame clock over the pure player, a four-segment progress rail, the
// time, and the play/pause/replay buttons.

import { useEffect, useReducer, useRef, type ReactElement } from 'react';
import {
  demo_frame,
  demo_time_text,
  initial_player_state,
  player_step,
  segment_fills,
  type PlayerAction,
  type PlayerState,
} from './demoPlayer';
import { PauseIcon, PlayIcon, ReplayIcon } from './TourIcons';
import { tourText } from './tourTexts';

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

interface PlayerRun {
  player: PlayerState;
  // Counts the actions that are not ticks: each one restarts the animation loop from the state.
  epoch: number;
}

function usePlayer(duration: number, reducedMotion: boolean): [PlayerState, (action: PlayerAction) => void] {
  const [run, dispatch] = useReducer(
    (current: PlayerRun, action: PlayerAction): PlayerRun => ({
      player: player_step(current.player, action, duration),
      epoch: action.kind === 'tick' ? current.epoch : current.epoch + 1,
    }),
    undefined,
    () => ({ player: initial_player_state(duration, reducedMotion), epoch: 0 }),
  );
  const elapsedRef = useRef(run.player.elapsed);
  elapsedRef.current = run.player.elapsed;
  useEffect(() => {
    if (run.player.phase !== 'playing') return undefined;
    // start = now - elapsed, so a resume continues from the paused time.
    const start = performance.now() - elapsedRef.current;
    let frame = requestAnimationFrame(function tick(now) {
      dispatch({ kind: 'tick', elapsed: now - start });
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [run.player.phase, run.epoch]);
  return [run.player, dispatch];
}

function toggleLabels(state: PlayerState): { text: string; aria: string; icon: ReactElement } {
  if (state.phase === 'playing') return { text: tourText('play.playing'), aria: tourText('play.aria.pause'), icon: <PauseIcon /> };
  if (state.phase === 'ended') return { text: tourText('play.ended'), aria: tourText('play.aria.replay'), icon: <ReplayIcon /> };
  return { text: tourText(state.phase === 'paused' ? 'play.paused' : 'play.play'), aria: tourText('play.aria.play'), icon: <PlayIcon /> };
}

interface DemoPlayerProps {
  duration: number;
  reducedMotion: boolean;
  children: (frame: number) => ReactElement;
}

export function DemoPlayer({ duration, reducedMotion, children }: DemoPlayerProps): ReactElement {
  const [state, dispatch] = usePlayer(duration, reducedMotion);
  const toggle = toggleLabels(state);
  return (
    <div className={`ob-demo${reducedMotion ? ' ob-still' : ''}`}>
      {children(demo_frame(state, duration))}
      <div className="ob-player">
        <button type="button" className="ob-play" aria-label={toggle.aria} onClick={() => dispatch({ kind: 'toggle' })}>
          {toggle.icon}
          <span>{toggle.text}</span>
        </button>
        <div className="ob-segments" aria-hidden="true">
          {segment_fills(state.elapsed, duration).map((fill, index) => (
            <span key={index} className="ob-segment">
              <span className="ob-segment-fill" style={{ width: `${fill * 100}%` }} />
            </span>
          ))}
        </div>
        <span className="ob-time">{demo_time_text(state.elapsed, duration)}</span>
        <button
          type="button"
          className="ob-play"
          aria-label={tourText('play.aria.replay.fromStart')}
          onClick={() => dispatch({ kind: 'replay' })}
        >
          <ReplayIcon />
          <span>{tourText('play.replay')}</span>
        </button>
      </div>
    </div>
  );
}
