// Where the player reads the finished recording from. The web view's media
// player takes no address of the shell's file protocol, so in the host the
// recording is streamed to it through a media source, in byte ranges read
// through that protocol (which keeps its scope check): the page never holds the
// whole file. Outside the host the path is played as it is.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { convertFileSrc, inHost } from '../../../runtime/bridge';
import { fetchRangeReader, RecordingStream, type MediaSourceLike, type RangeReader, type StreamedMedia } from './recordingStream';

export interface RecordingSource {
  /** The player's address. */
  address: string;
  /** Lets the stream follow the player's position; returns the function that stops it. */
  watch(media: StreamedMedia | null): () => void;
  /** The stream could not feed the player: the player says so in its own words. */
  failed: boolean;
  /**
   * Opens the recording afresh, read from `from` seconds on: a new media source at a new address (null
   * outside the host).
   */
  reopen: ((from: number) => void) | null;
}

export interface StreamOpener {
  reader(address: string): RangeReader;
  /** A new media source and its address for the player; `opened` runs once it is open. */
  mediaSource(opened: () => void): { source: MediaSourceLike; address: string };
  revoke(address: string): void;
}

const browserOpener: StreamOpener = {
  reader: fetchRangeReader,
  mediaSource(opened) {
    const source = new MediaSource();
    source.addEventListener('sourceopen', opened, { once: true });
    return { source, address: URL.createObjectURL(source) };
  },
  revoke: (address) => URL.revokeObjectURL(address),
};

const unwatched = (): (() => void) => () => undefined;

/**
 * The player's source for the recording at `path` lasting `seconds`; null without a path. A stream that
 * fails marks the source as failed and hands the cause to `onFailure`, for the log: the user reads the
 * player's own text, not the stream's exception.
 */
export function useRecordingSource(
  path: string | null,
  seconds: number,
  onFailure: (failure: unknown) => void,
  opener: StreamOpener = browserOpener,
): RecordingSource | null {
  // `streamed` tells a media source (which can be opened afresh) from a file played as it is.
  const [source, setSource] = useState<(Omit<RecordingSource, 'failed' | 'reopen'> & { streamed: boolean }) | null>(null);
  const [failed, setFailed] = useState(false);
  // Each opening afresh is a new object, so the same time asked for twice still opens the file again.
  const [opening, setOpening] = useState<{ from: number } | null>(null);
  const reopen = useCallback((from: number) => setOpening({ from }), []);
  useEffect(() => {
    setFailed(false);
    if (!path) {
      setSource(null);
      return undefined;
    }
    if (!inHost()) {
      setSource({ address: path, watch: unwatched, streamed: false });
      return undefined;
    }
    let stream: RecordingStream | null = null;
    const made = opener.mediaSource(() => void stream?.start());
    stream = new RecordingStream(
      opener.reader(convertFileSrc(path)),
      made.source,
      seconds,
      (failure) => {
        setFailed(true);
        onFailure(failure);
      },
      opening?.from ?? 0,
    );
    setSource({ address: made.address, watch: (media) => stream.watch(media), streamed: true });
    // A new recording or the view's end stops the reading and lets the source go.
    return () => {
      stream.close();
      opener.revoke(made.address);
    };
    // Only a new path or a reopening starts a new stream; the failure callback of that render is the one told.
  }, [path, seconds, opener, opening]);
  return useMemo(
    () => (source ? { address: source.address, watch: source.watch, failed, reopen: source.streamed ? reopen : null } : null),
    [source, failed, reopen],
  );
}
