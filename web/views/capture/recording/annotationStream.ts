// The live annotation stream: while a recording runs, every change the mark-up
// editor makes to a mark is also sent to the host, so that the recording shows
// it at the moment it happened. All commands go through one promise chain, so
// the host receives them in order and one at a time, each followed by a report
// of how many it has been sent; rapid changes (stroke points, drags, style
// edits) are held for one frame and merged per mark, and for as long as a
// command is still in flight. A reset starts a new recording's stream and
// silences everything still queued for the old one.

import type { HostSend } from '../../../runtime/commands';
import type { MarkPoint, MarkRecord, MarkStyleRecord } from '../../../runtime/contract.gen';
import { failureText } from '../hostCalls';

export type StreamSend = HostSend;

/** Sends one change of a mark once the host's id for it is known; null when there is nothing to send. */
type ChangeCall = (id: number) => Promise<unknown> | null;

export interface StreamClock {
  /** The page's monotonic clock in milliseconds. */
  now(): number;
  set(run: () => void, ms: number): unknown;
  clear(timer: unknown): void;
}

export const browserStreamClock: StreamClock = {
  now: () => performance.now(),
  set: (run, ms) => setTimeout(run, ms),
  clear: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

export const defaultFrameMs = 1000 / 30;

/** A record the host reads as a mark, as the host declares it. */
export type Payload = MarkRecord;
/** A point of a stroke being drawn, in stage units. */
export type Sample = MarkPoint;
/** The style fields a restyle changes. */
export type StylePatch = MarkStyleRecord;

/** A text mark's state to send: its payload, and whether its text is empty. */
export interface TextVersion {
  full: Payload;
  blank: boolean;
}

/** A mark standing when the recording starts, with the number of records it gave. */
export interface OpeningMark {
  mark: object;
  layers: number;
}

type Ids = Promise<number[]>;
type Token = object;

interface Held {
  grow: Map<object, { frontMs: number; samples: Sample[] }>;
  move: Map<object, { frontMs: number; dx: number; dy: number }>;
  shape: Map<object, { frontMs: number; payload: Payload; samples: Sample[] }>;
  text: Map<object, { frontMs: number; version: TextVersion }>;
  style: Map<object, { frontMs: number; patch: StylePatch }>;
}

const emptyHeld = (): Held => ({ grow: new Map(), move: new Map(), shape: new Map(), text: new Map(), style: new Map() });

const copy = <T>(value: T): T => structuredClone(value);

function idList(answer: unknown): number[] {
  return Array.isArray(answer) ? answer.filter((id): id is number => typeof id === 'number') : [];
}

export class AnnotationStream {
  private ids = new WeakMap<object, Ids>();
  private tail: Promise<void> = Promise.resolve();
  private generation = 0;
  private epoch = 0;
  private session = 0;
  private seq = 0;
  private frameMs = defaultFrameMs;
  private held = emptyHeld();
  private timer: unknown = null;
  /** Commands queued and not yet answered; held changes go out when it falls to 0. */
  private inFlight = 0;
  private flushWhenIdle = false;
  private pending = false;
  private group = 0;
  private owners = new Map<number, Token | null>();
  private born = new WeakMap<object, number>();
  private boundaryLost = false;
  private openGate: (() => void) | null = null;

  constructor(
    private readonly send: StreamSend,
    private readonly onFailure: (message: string) => void,
    private readonly clock: StreamClock = browserStreamClock,
  ) {}

  frame(fps: number): void {
    this.frameMs = fps > 0 ? 1000 / fps : defaultFrameMs;
  }

  reset(session: number): void {
    if (session < this.generation) return;
    // Work held for a start that never came is skipped by the new epoch; the chain must not wait on it.
    this.started();
    this.generation = session;
    this.session = session;
    this.epoch += 1;
    this.stopTimer();
    this.flushWhenIdle = false;
    this.held = emptyHeld();
    this.ids = new WeakMap();
    this.born = new WeakMap();
    this.owners = new Map();
    this.group = 0;
    this.boundaryLost = false;
    this.seq = 0;
    this.pending = false;
  }

  /** The marks standing at the start get the ids the host numbers them with: 1, 2, … by layer. */
  adopt(session: number, opening: readonly OpeningMark[]): void {
    if (session !== this.generation) return;
    let next = 1;
    for (const { mark, layers } of opening) {
      const ids = Array.from({ length: layers }, (_, i) => next + i);
      next += layers;
      this.ids.set(mark, Promise.resolve(ids));
    }
  }

  /**
   * Holds every change queued from now on until `started`: the host refuses changes for a recording
   * whose start has not answered yet, so a mark drawn right after Record waits instead of being lost.
   */
  holdUntilStarted(): void {
    this.started();
    let open: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (open = resolve));
    this.openGate = open;
    this.tail = this.tail.then(() => gate);
  }

  /** The start has answered (or the stream moved on): held changes go out. */
  started(): void {
    this.openGate?.();
    this.openGate = null;
  }

  /** Commands the host accepted and was told about: the stop's `lastSeq`. */
  sent(): number {
    return this.seq;
  }

  carry(old: object, next: object): void {
    const ids = this.ids.get(old);
    if (ids) this.ids.set(next, ids);
    const group = this.born.get(old);
    if (group !== undefined) this.born.set(next, group);
  }

  begin(mark: object, payload: Payload | null, samples: Sample[] = []): void {
    if (!payload) return;
    this.flushHeld();
    this.startMark(mark, this.clock.now(), copy(payload), copy(samples));
  }

  grow(mark: object, samples: readonly Sample[]): void {
    if (samples.length === 0) return;
    const entry = this.held.grow.get(mark) ?? { frontMs: this.clock.now(), samples: [] };
    entry.samples.push(...copy([...samples]));
    this.held.grow.set(mark, entry);
    this.startTimer();
  }

  shift(mark: object, dx: number, dy: number): void {
    if (dx === 0 && dy === 0) return;
    const entry = this.held.move.get(mark) ?? { frontMs: this.clock.now(), dx: 0, dy: 0 };
    entry.dx += dx;
    entry.dy += dy;
    this.held.move.set(mark, entry);
    this.startTimer();
  }

  reshape(mark: object, payload: Payload | null, samples: Sample[] = []): void {
    if (!payload) return;
    this.held.shape.delete(mark);
    this.held.shape.set(mark, { frontMs: this.clock.now(), payload: copy(payload), samples: copy(samples) });
    this.startTimer();
  }

  restyle(mark: object, patch: StylePatch): void {
    const entry = this.held.style.get(mark) ?? { frontMs: this.clock.now(), patch: {} };
    Object.assign(entry.patch, copy(patch));
    this.held.style.set(mark, entry);
    this.startTimer();
  }

  text(mark: object, version: TextVersion): void {
    this.held.text.delete(mark);
    this.held.text.set(mark, { frontMs: this.clock.now(), version: copy(version) });
    this.startTimer();
  }

  /** The editor recorded a new history step: the next change opens a new undo group in the host. */
  boundary(): void {
    this.flushHeld();
    this.pending = true;
  }

  remove(mark: object): void {
    this.flushHeld();
    const frontMs = this.clock.now();
    const boundary = this.takePending();
    this.join(mark);
    const ids = this.ids.get(mark);
    this.queue(async (epoch) => {
      if (boundary) await this.sendBoundary(epoch, frontMs);
      const list = ids ? await ids : [];
      for (const id of [...list].reverse()) {
        if (epoch !== this.epoch) return;
        await this.send('record_delete', { session: this.session, frontMs, id });
        await this.acknowledge(epoch);
      }
    });
  }

  undo(): void {
    this.flushHeld();
    this.owners.set(this.group, null);
    this.sendUndo();
  }

  /**
   * Withdraws a mark the editor has just added: one undo when the host's newest group holds only this
   * mark's changes, else a delete of each of its ids. True when the whole group was taken back.
   */
  cancel(mark: object): boolean {
    this.flushHeld();
    if (!this.ids.has(mark)) return true;
    const token = this.tokenOf(mark);
    if (!this.boundaryLost && this.born.get(mark) === this.group && this.group > 0 && this.owners.get(this.group) === token) {
      this.sendUndo();
      this.owners.set(this.group, null);
      return true;
    }
    const pending = this.pending;
    this.remove(mark);
    this.pending = pending;
    return false;
  }

  /** Sends everything held and waits until the host has it all. */
  async flush(): Promise<void> {
    this.stopTimer();
    this.flushHeld();
    await this.tail;
  }

  // ---- the queue --------------------------------------------------------------------------------

  /** Runs work after everything queued before it; work of an older epoch is skipped, its failures ignored. */
  private queue(work: (epoch: number) => Promise<void>, skipped: () => void = () => undefined): void {
    const epoch = this.epoch;
    this.inFlight += 1;
    this.tail = this.tail.then(async () => {
      try {
        if (epoch !== this.epoch) return skipped();
        await work(epoch);
      } catch (failure) {
        if (epoch === this.epoch) this.onFailure(failureText(failure));
      } finally {
        this.settled();
      }
    });
  }

  private settled(): void {
    this.inFlight -= 1;
    if (this.inFlight === 0 && this.flushWhenIdle) this.flushHeld();
  }

  /** Tells the host how many commands it has been sent; the count moves only when it heard. */
  private async acknowledge(epoch: number): Promise<void> {
    if (epoch !== this.epoch) return;
    await this.send('record_report', { session: this.session, sent: this.seq + 1 });
    if (epoch === this.epoch) this.seq += 1;
  }

  /** A zero move on id 0 opens a new undo group in the host; its failure only costs the undo shortcut. */
  private async sendBoundary(epoch: number, frontMs: number): Promise<void> {
    try {
      await this.send('record_shift', { session: this.session, frontMs, id: 0, dx: 0, dy: 0 });
      await this.acknowledge(epoch);
    } catch {
      if (epoch === this.epoch) this.boundaryLost = true;
    }
  }

  private sendUndo(): void {
    const frontMs = this.clock.now();
    this.queue(async (epoch) => {
      await this.send('record_undo', { session: this.session, frontMs });
      await this.acknowledge(epoch);
    });
  }

  // ---- groups -----------------------------------------------------------------------------------

  private tokenOf(mark: object): Token {
    return this.ids.get(mark) ?? mark;
  }

  private takePending(): boolean {
    const pending = this.pending;
    this.pending = false;
    if (pending) this.group += 1;
    return pending;
  }

  /** The mark's change lands in the current group: the group's only mark, or shared. */
  private join(mark: object): void {
    const token = this.tokenOf(mark);
    if (!this.owners.has(this.group)) this.owners.set(this.group, token);
    else if (this.owners.get(this.group) !== token) this.owners.set(this.group, null);
  }

  // ---- holding ----------------------------------------------------------------------------------

  /**
   * A frame after the first held change, its changes go out, unless a command is still in flight: then
   * they go on merging until it has been answered. Queued one frame after another behind a host slower
   * than a frame, each would reach it later than the one before, until the recording has long written
   * the frames they belong to and must refuse them; merged, they wait at most for the command in flight.
   */
  private startTimer(): void {
    if (this.timer !== null || this.flushWhenIdle) return;
    this.timer = this.clock.set(() => {
      this.timer = null;
      if (this.inFlight === 0) this.flushHeld();
      else this.flushWhenIdle = true;
    }, this.frameMs);
  }

  private stopTimer(): void {
    if (this.timer !== null) this.clock.clear(this.timer);
    this.timer = null;
  }

  private flushHeld(): void {
    this.stopTimer();
    this.flushWhenIdle = false;
    const held = this.held;
    this.held = emptyHeld();
    const steps: { frontMs: number; mark: object; command: ChangeCall; text?: TextVersion }[] = [];
    const session = this.session;
    for (const [mark, e] of held.grow) {
      steps.push({ frontMs: e.frontMs, mark, command: (id) => this.send('record_grow', { session, frontMs: e.frontMs, samples: e.samples, id }) });
    }
    for (const [mark, e] of held.move) {
      // Moves that cancel out within a frame change nothing; a zero move on a mark would read as an undo boundary.
      if (e.dx === 0 && e.dy === 0) continue;
      steps.push({ frontMs: e.frontMs, mark, command: (id) => this.send('record_shift', { session, frontMs: e.frontMs, dx: e.dx, dy: e.dy, id }) });
    }
    for (const [mark, e] of held.shape) {
      steps.push({
        frontMs: e.frontMs,
        mark,
        command: (id) => this.send('record_reshape', { session, frontMs: e.frontMs, mark: e.payload, samples: e.samples, id }),
      });
    }
    for (const [mark, e] of held.text) {
      steps.push({ frontMs: e.frontMs, mark, text: e.version, command: () => null });
    }
    for (const [mark, e] of held.style) {
      steps.push({ frontMs: e.frontMs, mark, command: (id) => this.send('record_restyle', { session, frontMs: e.frontMs, style: e.patch, id }) });
    }
    // A stable sort keeps the category order for changes made at the same moment.
    steps.sort((a, b) => a.frontMs - b.frontMs);
    for (const step of steps) {
      if (step.text) this.sendText(step.mark, step.frontMs, step.text);
      else this.sendChange(step.mark, step.frontMs, step.command);
    }
  }

  /** Queues a new mark's `record_begin`; its ids are the answer, or none when it failed or was skipped. */
  private startMark(mark: object, frontMs: number, payload: Payload, samples: Sample[]): void {
    const args = { session: this.session, frontMs, mark: payload, samples };
    const boundary = this.takePending();
    let fulfil: (ids: number[]) => void = () => undefined;
    this.ids.set(mark, new Promise<number[]>((resolve) => (fulfil = resolve)));
    this.join(mark);
    this.born.set(mark, this.group);
    this.queue(
      async (epoch) => {
        if (boundary) await this.sendBoundary(epoch, frontMs);
        try {
          fulfil(idList(await this.send('record_begin', args)));
        } catch (failure) {
          fulfil([]);
          throw failure;
        }
        await this.acknowledge(epoch);
      },
      () => fulfil([]),
    );
  }

  private sendChange(mark: object, frontMs: number, command: ChangeCall): void {
    const boundary = this.takePending();
    this.join(mark);
    const ids = this.ids.get(mark);
    this.queue(async (epoch) => {
      if (boundary) await this.sendBoundary(epoch, frontMs);
      const id = ids ? (await ids).at(-1) : undefined;
      if (id === undefined) return;
      const sent = command(id);
      if (!sent) return;
      await sent;
      await this.acknowledge(epoch);
    });
  }

  /** A text not yet sent is begun (unless it is empty); one already sent is reshaped. */
  private sendText(mark: object, frontMs: number, version: TextVersion): void {
    if (!this.ids.has(mark)) {
      if (!version.blank) this.startMark(mark, frontMs, version.full, []);
      return;
    }
    this.sendChange(mark, frontMs, (id) => this.send('record_reshape', { session: this.session, frontMs, id, mark: version.full, samples: [] }));
  }
}
