// The "pin" namespace of page texts: the pin's menu, its edge tab, handle and tip card, and the
// close-all confirmation.

import { registerTexts } from '../../runtime/i18n';

export const pinTextsEn = {
  through: 'Click-through',
  'through.exit': 'Exit click-through',
  'flip.h': 'Flip horizontal',
  'flip.v': 'Flip vertical',
  'rotate.left': 'Rotate left',
  'rotate.right': 'Rotate right',
  'turn.reset': 'Reset turn',
  close: 'Close',
  'edge.back': 'Bring the pin back',
  'handle.exit': 'Exit',
  'handle.hint': '{key} to exit · scroll to fade',
  'handle.hint.conflict': '{key} is in use · click Exit',
  'tips.zoom': 'Zoom',
  'tips.fade': 'Fade',
  'tips.reset': 'Reset to 100%',
  'tips.tuck': 'Tuck to screen edge',
  'tips.menu': 'Menu',
  'tips.close': 'Close',
  'tips.key.zoom': 'Scroll',
  'tips.key.fade': '{key} + Scroll',
  'tips.key.reset': 'Double-click',
  'tips.key.tuck': 'Double-click edge',
  'tips.key.menu': 'Right-click',
  'tips.key.close': 'Esc',
  'closeAll.title': 'Close all pins?',
  'closeAll.body': 'This closes {count} pins. Only the last one can be restored.',
  'closeAll.confirm': 'Close All',
  'closeAll.cancel': 'Cancel',
} as const;

export type PinTextKey = keyof typeof pinTextsEn;

export const pinTextsZh: Readonly<Record<PinTextKey, string>> = {
  through: '鼠标穿透',
  'through.exit': '退出鼠标穿透',
  'flip.h': '左右翻',
  'flip.v': '上下翻',
  'rotate.left': '左转',
  'rotate.right': '右转',
  'turn.reset': '转回正面',
  close: '关闭',
  'edge.back': '点一下把贴图放回来',
  'handle.exit': '退出',
  'handle.hint': '{key} 退出 · 滚轮调淡',
  'handle.hint.conflict': '{key} 已被占用 · 点这里退出',
  'tips.zoom': '缩放',
  'tips.fade': '调淡',
  'tips.reset': '回到 100%',
  'tips.tuck': '收到屏幕边上',
  'tips.menu': '菜单',
  'tips.close': '关闭',
  'tips.key.zoom': '滚轮',
  'tips.key.fade': '{key} + 滚轮',
  'tips.key.reset': '双击',
  'tips.key.tuck': '双击钉图边缘',
  'tips.key.menu': '右键',
  'tips.key.close': 'Esc',
  'closeAll.title': '关闭全部贴图？',
  'closeAll.body': '这将关闭 {count} 张贴图，只有最后一张可以恢复。',
  'closeAll.confirm': '全部关闭',
  'closeAll.cancel': '取消',
};

registerTexts('pin', { en: pinTextsEn, 'zh-CN': pinTextsZh });
