// The long-capture texts of the capture namespace, English and Chinese.

import { registerTexts } from '../../../runtime/i18n';
import { captureNamespace } from '../texts';

export const longTextsEn = {
  'tool.direction': 'Direction',
  'tool.direction.vertical': 'Vertical',
  'tool.direction.horizontal': 'Horizontal',
  'tool.auto': 'Auto scroll',
  'tool.auto.pause': 'Pause auto scroll (Enter)',
  'tool.edit': 'Edit',
  'tool.cancel': 'Cancel',
  'tool.cancel.esc': 'Cancel (Esc)',
  'long.notice.slow': 'Scroll slower so each frame can line up.',
  'long.notice.settle': 'Scroll slower so the first frame can settle.',
  'long.notice.frame': 'This frame did not line up. Kept what is stitched so far.',
  'long.notice.end': 'Reached the end. Kept what is stitched so far.',
  'long.notice.limit': 'Reached the 30,000-pixel limit. Kept what is stitched so far.',
  'long.notice.past': 'Scrolled past the stitched part. Scroll back slowly to pick it up again.',
  'long.copying': 'Copying…',
  'long.stopped': 'Stitching stopped',
  'error.long': 'That long screenshot step did not finish.',
  'long.window': 'Long screenshot',
  'long.zoom': 'Zoom',
  'long.zoom.percent': 'Zoom percent',
  'long.fit': 'Fit',
} as const;

export type LongTextKey = keyof typeof longTextsEn;

export const longTextsZh: Readonly<Record<LongTextKey, string>> = {
  'tool.direction': '方向',
  'tool.direction.vertical': '纵向',
  'tool.direction.horizontal': '横向',
  'tool.auto': '自动滚动',
  'tool.auto.pause': '暂停自动滚动（Enter）',
  'tool.edit': '编辑',
  'tool.cancel': '取消',
  'tool.cancel.esc': '取消（Esc）',
  'long.notice.slow': '请放慢滚动，让每一帧都能对齐。',
  'long.notice.settle': '请放慢滚动，让第一帧稳定下来。',
  'long.notice.frame': '这一帧没有对齐，已保留目前拼好的部分。',
  'long.notice.end': '已到底部，已保留目前拼好的部分。',
  'long.notice.limit': '已达到 30,000 像素上限，已保留目前拼好的部分。',
  'long.notice.past': '已滚过拼接部分。请慢慢滚回去以继续拼接。',
  'long.copying': '正在复制…',
  'long.stopped': '拼接已停止',
  'error.long': '这一步长截图没有完成。',
  'long.window': '长截图',
  'long.zoom': '缩放',
  'long.zoom.percent': '缩放百分比',
  'long.fit': '适应窗口',
};

registerTexts(captureNamespace, { en: longTextsEn, 'zh-CN': longTextsZh });
