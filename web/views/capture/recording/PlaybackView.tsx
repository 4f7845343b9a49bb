// The finished recording over the hole: the video player and the trim bar with
// its two handles and the tag that shows a handle's time or the position.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactElement } from 'react';
import type { Rect } from '../geometry';
import type { RecordingState } from '../modes/recording';
import { captureText } from '../texts';
import type { RecordingPlayer } from './player';
import type { RecordingSource } from './recordingSource';
import { positionTickMs } from './player';
import { moveTrimHandle, tagCentre, timeText, trimKeyStep, type TrimHandle, type TrimRange } from './recordingGeometry';

export interface PlaybackViewProps {
  hole: Rect;
  state: RecordingState;
  /** Where the player reads the recording; null while there is none. */
  source: RecordingSource | null;
  player: RecordingPlayer;
  onTrim(range: TrimRange): void;
  onTrimDone(range: TrimRange): void;
}

function useTicks(run: () => void, active: boolean): void {
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => latest.current(), positionTickMs);
    return () => clearInterval(timer);
  }, [active]);
}

function TrimHandleView(props: {
  handle: TrimHandle;
  value: number;
  total: number;
  left: number;
  active: boolean;
  onPointerDown(event: PointerEvent<HTMLDivElement>): void;
  onKey(event: KeyboardEvent<HTMLDivElement>): void;
}): ReactElement {
  return (
    <div
      className={`rec-anchor${props.active ? ' active' : ''}`}
      role="slider"
      tabIndex={0}
      aria-label={captureText(props.handle === 'start' ? 'rec.trim.start' : 'rec.trim.end')}
      aria-valuemin={0}
      aria-valuemax={Math.round(props.total)}
      aria-valuenow={Math.round(props.value * 10) / 10}
      aria-valuetext={timeText(props.value)}
      style={{ left: props.left }}
      onPointerDown={props.onPointerDown}
      onKeyDown={props.onKey}
    />
  );
}

export function PlaybackView(props: PlaybackViewProps): ReactElement {
  const { hole, state, player } = props;
  const total = state.result?.seconds ?? 0;
  const video = useRef<HTMLVideoElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [dragged, setDraggedState] = useState<TrimHandle | null>(null);
  // Moves can come before the render that shows the press; they read the handle from here.
  const draggedNow = useRef<TrimHandle | null>(null);
  const setDragged = (handle: TrimHandle | null): void => {
    draggedNow.current = handle;
    setDraggedState(handle);
  };
  const [hover, setHover] = useState<number | null>(null);
  const range = useRef(state.trim);
  range.current = state.trim;

  useEffect(() => {
    player.attach(video.current);
    return () => player.attach(null);
  }, [player]);
  // A player that cannot read the file, or a stream that cannot feed it, says so instead of staying
  // black; a new file tries again.
  const address = props.source?.address;
  const watch = props.source?.watch;
  const [videoFailed, setVideoFailed] = useState(false);
  useEffect(() => setVideoFailed(false), [address]);
  useEffect(() => watch?.(video.current), [watch]);
  const reopen = props.source?.reopen ?? null;
  useEffect(() => player.reopenWith(reopen), [player, reopen]);
  const failed = videoFailed || props.source?.failed === true;
  useTicks(() => player.tick(), state.playing);

  const barLeft = hole.x + 12;
  const barWidth = Math.max(1, hole.width - 24);
  const xOf = (seconds: number): number => (total > 0 ? (seconds / total) * barWidth : 0);
  const timeAt = (clientX: number): number => {
    const box = bar.current?.getBoundingClientRect();
    const left = box ? box.left : barLeft;
    const width = box && box.width > 0 ? box.width : barWidth;
    return Math.min(Math.max((clientX - left) / width, 0), 1) * total;
  };

  const press = (handle: TrimHandle) => (event: PointerEvent<HTMLDivElement>) => {
    event.stopPropagation();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the element cannot capture still drags while it stays over the bar.
    }
    setDragged(handle);
  };
  const drag = (event: PointerEvent<HTMLDivElement>): void => {
    const handle = draggedNow.current;
    if (handle) {
      range.current = moveTrimHandle(handle, timeAt(event.clientX), range.current, total);
      props.onTrim(range.current);
    } else {
      setHover(timeAt(event.clientX));
    }
  };
  const release = (): void => {
    if (!draggedNow.current) return;
    setDragged(null);
    props.onTrimDone(range.current);
  };
  const key = (handle: TrimHandle) => (event: KeyboardEvent<HTMLDivElement>) => {
    const step = trimKeyStep(event.key, event.shiftKey);
    if (step === null) return;
    event.preventDefault();
    event.stopPropagation();
    props.onTrim(moveTrimHandle(handle, state.trim[handle] + step, state.trim, total));
  };

  let tag: { text: string; x: number } | null = null;
  if (dragged) tag = { text: timeText(state.trim[dragged]), x: barLeft + xOf(state.trim[dragged]) };
  else if (hover !== null) tag = { text: `${timeText(state.position)} / ${timeText(total)}`, x: barLeft + xOf(hover) };

  return (
    <>
      <video
        ref={video}
        className="rec-play"
        src={props.source?.address}
        style={{ left: hole.x, top: hole.y, width: hole.width, height: hole.height }}
        playsInline
        // The first picture shows as soon as the file is open, not only once Play is pressed.
        preload="auto"
        onLoadedMetadata={() => void player.loaded()}
        onEnded={() => player.ended()}
        onError={() => setVideoFailed(props.source !== null)}
      />
      {failed ? (
        <div className="rec-play-failed" role="alert" style={{ left: hole.x, top: hole.y, width: hole.width, height: hole.height }}>
          {captureText('rec.play.failed')}
        </div>
      ) : null}
      <div
        ref={bar}
        className="rec-bar"
        style={{ left: barLeft, top: hole.y + hole.height - 18, width: barWidth }}
        onPointerMove={drag}
        onPointerUp={release}
        onPointerCancel={release}
        onPointerLeave={() => setHover(null)}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="rec-track" />
        <div className="rec-range" style={{ left: xOf(state.trim.start), width: Math.max(0, xOf(state.trim.end) - xOf(state.trim.start)) }} />
        {(['start', 'end'] as const).map((handle) => (
          <TrimHandleView
            key={handle}
            handle={handle}
            value={state.trim[handle]}
            total={total}
            left={xOf(state.trim[handle])}
            active={dragged === handle}
            onPointerDown={press(handle)}
            onKey={key(handle)}
          />
        ))}
      </div>
      {tag ? (
        <div className="rec-bar-tag" style={{ left: tagCentre(tag.text, tag.x, barLeft, barWidth), top: hole.y + hole.height - 44 }}>
          {tag.text}
        </div>
      ) : null}
    </>
  );
}
