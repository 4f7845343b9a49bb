// What the mark-up editor calls while a recording runs: each change to a mark
// is handed to the annotation stream. A mark being drawn (a box dragged out, a
// stroke) is streamed while it grows, as the "live mark", and replaced by the
// finished mark when drawing ends. Nothing is sent unless the recording is
// live, except carrying ids to a replacing mark object.

import type { AnnotationStream, Payload, Sample, StylePatch, TextVersion } from './annotationStream';

export interface LiveMarksEnv {
  /** The view records and the recorder runs. */
  live(): boolean;
  /** The record one mark draws (its last layer); null when it has none. */
  payload(mark: object): Payload | null;
  /** A text or watermark mark's version to send; null when nothing is to be sent. */
  textVersion(mark: object): TextVersion | null;
}

/** The smallest box, in stage units, that is streamed while it is dragged out. */
const minLiveBox = 4;

export class LiveMarks {
  private liveMark: object | null = null;

  constructor(
    private readonly stream: AnnotationStream,
    private readonly env: LiveMarksEnv,
  ) {}

  live(): boolean {
    return this.env.live();
  }

  begin(mark: object, samples: Sample[] = []): void {
    if (this.live()) this.stream.begin(mark, this.env.payload(mark), samples);
  }

  grow(mark: object, samples: Sample[]): void {
    if (this.live()) this.stream.grow(mark, samples);
  }

  reshape(mark: object): void {
    if (this.live()) this.stream.reshape(mark, this.env.payload(mark));
  }

  shift(mark: object, dx: number, dy: number): void {
    if (this.live()) this.stream.shift(mark, dx, dy);
  }

  carry(old: object, next: object): void {
    if (old !== next) this.stream.carry(old, next);
  }

  undo(): void {
    if (this.live()) this.stream.undo();
  }

  /** A new history step. While a mark is being drawn its group was opened when drawing began. */
  boundary(): void {
    if (this.live() && !this.liveMark) this.stream.boundary();
  }

  remove(mark: object): void {
    if (this.live()) this.stream.remove(mark);
  }

  restyle(mark: object, patch: StylePatch): void {
    if (this.live()) this.stream.restyle(mark, patch);
  }

  text(mark: object): void {
    if (!this.live()) return;
    const version = this.env.textVersion(mark);
    if (version) this.stream.text(mark, version);
  }

  /** A change of a mark the editor just replaced by a new object: its text, or its new shape. */
  changed(old: object, next: object, isText: boolean): void {
    this.carry(old, next);
    if (isText) this.text(next);
    else this.reshape(next);
  }

  /** The editor withdraws a mark it has just added; true when the add can be forgotten entirely. */
  cancel(mark: object): boolean {
    return this.live() ? this.stream.cancel(mark) : true;
  }

  startLive(mark: object, samples: Sample[] = []): void {
    this.liveMark = mark;
    this.begin(mark, samples);
  }

  updateLive(mark: object, samples: Sample[] = []): void {
    if (mark !== this.liveMark) return;
    if (samples.length > 0) this.grow(mark, samples);
    else this.reshape(mark);
  }

  /** Drawing ended with `mark`: the live mark becomes it; without one the mark is begun. */
  finishLive(mark: object, reshape = true): void {
    const live = this.liveMark;
    this.liveMark = null;
    if (live) {
      this.carry(live, mark);
      if (reshape) this.reshape(mark);
      return;
    }
    this.begin(mark, []);
  }

  abortLive(): void {
    const live = this.liveMark;
    this.liveMark = null;
    if (live) this.remove(live);
  }

  cancelLive(): boolean {
    const live = this.liveMark;
    this.liveMark = null;
    if (!live || !this.live()) return true;
    return this.stream.cancel(live);
  }

  /**
   * A box being dragged out: the live mark follows it. `make` builds a new mark from the box the
   * first time; later the live mark is rebuilt with the new box and carried over.
   */
  liveBox(box: { width: number; height: number }, make: () => object, rebuild: (mark: object) => object): void {
    if (!this.live() || box.width < minLiveBox || box.height < minLiveBox) return;
    const live = this.liveMark;
    if (!live) return this.startLive(make());
    const next = rebuild(live);
    this.carry(live, next);
    this.liveMark = next;
    this.updateLive(next);
  }

  /** A stroke being drawn: begun with its first points, then grown by the new ones. */
  liveStroke(make: () => object, newPoints: Sample[]): void {
    if (!this.live()) return;
    const live = this.liveMark;
    if (!live) return this.startLive(make());
    this.updateLive(live, newPoints);
  }

  /**
   * A line or arrow being drawn point by point: from its second point on the live mark follows it,
   * `make` building the mark from the points so far.
   */
  livePolyline(points: readonly Sample[], make: () => object): void {
    if (!this.live() || points.length < 2) return;
    const live = this.liveMark;
    if (!live) return this.startLive(make());
    const next = make();
    this.carry(live, next);
    this.liveMark = next;
    this.updateLive(next);
  }

  /** The live mark, when one is being drawn. */
  current(): object | null {
    return this.liveMark;
  }
}
