// The stage's class list, which the style sheet reads to pick the cursor, the
// stage background and whether the picture shows at all. The modes that let
// the pointer through to the desktop (long capture, recording) come first.

import type { MarkupTool } from './modes/markup';

export interface StageClassFacts {
  committed: boolean;
  editor: boolean;
  tool: MarkupTool | null;
  longCapture: boolean;
  recording: boolean;
  recordingFinished: boolean;
  /** The text tool in its text mode: the stage shows a text cursor. */
  typing?: boolean;
  /**
   * The capture's picture is not painted in the page yet: the window shows it shaded beneath the page,
   * so the page adds no shade of its own (see useSelectionBeforePicture).
   */
  unpainted?: boolean;
}

function toolClasses(tool: MarkupTool | null): string[] {
  if (tool === 'cover' || tool === 'erase') return ['marking', 'pass-draw'];
  if (tool === 'rect' || tool === 'pen' || tool === 'arrow') return ['marking'];
  return [];
}

function committedClasses(facts: StageClassFacts): string[] {
  if (facts.longCapture) return ['done', 'long-live'];
  if (facts.recording && facts.recordingFinished) return ['done', 'rec-live', 'rec-done'];
  if (!facts.recording && facts.typing) return ['done', 'typing'];
  return ['done', ...(facts.recording ? ['rec-live'] : []), ...toolClasses(facts.tool)];
}

export function stageClassName(facts: StageClassFacts): string {
  return [
    'stage',
    ...(facts.committed ? committedClasses(facts) : []),
    ...(facts.editor ? ['long-edit-stage'] : []),
    ...(facts.unpainted ? ['unpainted'] : []),
  ].join(' ');
}
