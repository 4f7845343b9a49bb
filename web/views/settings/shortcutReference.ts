// Fixed key bindings the reference page lists beside the global shortcuts, in both languages. A keys
// value of "Coming later" marks a binding that does not exist yet.

export interface Bilingual {
  en: string;
  zh: string;
}

export interface ReferenceRow {
  action: Bilingual;
  keys: string;
  context: Bilingual;
}

export interface ReferenceGroup {
  title: Bilingual;
  rows: ReferenceRow[];
}

export const laterKeys = 'Coming later';

// Conditions several rows share.
const whileDrawingLine: Bilingual = { en: "While drawing the line", zh: "画线时" };
const pointerOverPin: Bilingual = { en: "The pointer is over a pin", zh: "指针位于贴图上" };
const afterPickingColor: Bilingual = { en: "After picking a color", zh: "取色之后" };

export const SHORTCUT_REFERENCE: readonly ReferenceGroup[] = [
  {
    title: { en: "Capture and selection", zh: "截图与选区" },
    rows: [
      { action: { en: "Copy and finish the capture", zh: "复制并完成截图" }, keys: "Enter", context: { en: "The selection is set and no text field has focus", zh: "已定选区且没有文本框获得焦点" } },
      { action: { en: "Close the capture", zh: "关闭截图" }, keys: "Esc", context: { en: "Any time before the selection is copied", zh: "复制选区之前的任何时刻" } },
      { action: { en: "Constrain to a square or circle", zh: "约束为正方形或正圆" }, keys: "Shift", context: { en: "While dragging a rectangle or ellipse", zh: "拖动矩形或椭圆时" } },
      { action: { en: "Step the highlighted window outward or inward", zh: "逐层扩大或缩小高亮窗口" }, keys: "Scroll or Tab", context: { en: "Before the selection is set, while snapping", zh: "未定选区、正在吸附窗口时" } },
      { action: { en: "Lock onto the highlighted window", zh: "锁定高亮窗口" }, keys: "Shift", context: { en: "While snapping to windows", zh: "吸附窗口时" } },
    ],
  },
  {
    title: { en: "Markup editing", zh: "标注编辑" },
    rows: [
      { action: { en: "Undo", zh: "撤销" }, keys: "Ctrl+Z", context: { en: "While drawing; a text field keeps its own undo", zh: "绘制时；文本框保留自己的撤销" } },
      { action: { en: "Redo", zh: "重做" }, keys: "Ctrl+Shift+Z or Ctrl+Y", context: { en: "While drawing; not while recording", zh: "绘制时；录屏中不可用" } },
      { action: { en: "Delete the selected mark", zh: "删除选中的标注" }, keys: "Backspace", context: { en: "A mark is selected and no text field has focus", zh: "已选中标注且没有文本框获得焦点" } },
      { action: { en: "Finish a polyline or curve", zh: "结束折线或曲线" }, keys: "Enter or double-click", context: whileDrawingLine },
      { action: { en: "Remove the last point", zh: "退掉最后一个点" }, keys: "Backspace", context: whileDrawingLine },
      { action: { en: "Drop the line being drawn", zh: "放弃正在画的线" }, keys: "Esc", context: whileDrawingLine },
      { action: { en: "Snap to 45° steps", zh: "吸附到 45° 步进" }, keys: "Shift", context: { en: "While drawing a line, arrow or curve", zh: "画直线、箭头或曲线时" } },
      { action: { en: "Finish typing", zh: "结束文字输入" }, keys: "Right-click", context: { en: "The text or watermark tool is open", zh: "文字或水印工具已打开" } },
      { action: { en: "Copy the picked color value", zh: "复制取到的色值" }, keys: "C", context: afterPickingColor },
      { action: { en: "Change the color format", zh: "切换色值写法" }, keys: "Shift+C", context: afterPickingColor },
      { action: { en: "Step the value under the pointer", zh: "调整指针下的数值" }, keys: "Scroll", context: { en: "Over a thickness, corner or size control", zh: "指针位于粗细、圆角或大小控件上" } },
      { action: { en: "Fit the capture to the screen", zh: "让截图适应屏幕" }, keys: laterKeys, context: { en: "Zoom controls in the capture window", zh: "截图窗里的缩放控件" } },
    ],
  },
  {
    title: { en: "Pins", zh: "贴图" },
    rows: [
      { action: { en: "Turn click-through on or off", zh: "打开或关闭鼠标穿透" }, keys: "Ctrl+Shift+F4", context: pointerOverPin },
      { action: { en: "Zoom the pin", zh: "缩放贴图" }, keys: "Scroll", context: pointerOverPin },
      { action: { en: "Adjust the opacity", zh: "调整透明度" }, keys: "Ctrl + scroll", context: pointerOverPin },
      { action: { en: "Back to 100%", zh: "回到 100%" }, keys: "Double-click", context: { en: "Well inside a pin", zh: "贴图内部" } },
      { action: { en: "Tuck the pin to a screen edge", zh: "把贴图收到屏幕边缘" }, keys: "Double-click", context: { en: "Near an edge of a pin", zh: "贴图边缘附近" } },
      { action: { en: "Close the pin", zh: "关闭贴图" }, keys: "Esc", context: { en: "The pin has the keyboard", zh: "贴图获得键盘焦点" } },
      { action: { en: "Move, flip or rotate a pin", zh: "移动、翻转或旋转贴图" }, keys: "Drag or right-click", context: pointerOverPin },
    ],
  },
  {
    title: { en: "Text recognition", zh: "文字识别" },
    rows: [
      { action: { en: "Copy the selected text, or all of it", zh: "复制选中的文字，或复制全部" }, keys: "Ctrl+C", context: { en: "Recognition is on and no text field has focus", zh: "识别已开启且没有文本框获得焦点" } },
      { action: { en: "Cut the selected text", zh: "剪切选中的文字" }, keys: "Ctrl+X", context: { en: "The precise panel's text box", zh: "精准面板的文本框" } },
      { action: { en: "Select all recognized text", zh: "全选识别结果" }, keys: "Ctrl+A", context: { en: "Quick mode", zh: "快捷模式" } },
      { action: { en: "Step back", zh: "逐层退回" }, keys: "Esc", context: { en: "Closes the magnifier, then leaves recognition", zh: "先关放大镜，再退出识别" } },
    ],
  },
  {
    title: { en: "Long capture", zh: "长截图" },
    rows: [
      { action: { en: "Stitch the next frame", zh: "拼接下一帧" }, keys: "Scroll or the arrow keys", context: { en: "Manual scrolling; the arrows match the capture direction", zh: "手动滚动时；方向键跟随截图方向" } },
      { action: { en: "Pause or resume auto scroll", zh: "暂停或继续自动滚动" }, keys: "Enter or Esc", context: { en: "While auto scrolling", zh: "自动滚动时" } },
      { action: { en: "Copy and finish", zh: "复制并完成" }, keys: "Enter", context: { en: "Frames are stitched and auto scroll is off", zh: "帧已拼好且自动滚动已停止" } },
      { action: { en: "Cancel the long capture", zh: "取消长截图" }, keys: "Esc", context: { en: "Any time before copying", zh: "复制之前的任何时刻" } },
    ],
  },
  {
    title: { en: "Recording and playback", zh: "录屏与回放" },
    rows: [
      { action: { en: "Close the recording window", zh: "关闭录屏窗" }, keys: "Esc", context: { en: "While recording; the take is discarded", zh: "录制中；本次录制会被丢弃" } },
      { action: { en: "Jump to a typed second", zh: "跳到输入的时间点" }, keys: "Enter", context: { en: "A trim time field in the processing toolbar", zh: "处理工具条里的裁剪时间框" } },
      { action: { en: "Start, pause or stop a recording", zh: "开始、暂停或结束录制" }, keys: laterKeys, context: { en: "The recording toolbar", zh: "录屏工具条" } },
      { action: { en: "Play, pause or seek the preview", zh: "播放、暂停或定位预览" }, keys: laterKeys, context: { en: "The processing toolbar", zh: "处理工具条" } },
    ],
  },
];
