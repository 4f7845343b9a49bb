/*
 * Describes, as compile-time data, the records that pass between the host and its pages. A record
 * takes two steps: a WireField array lists its keys and their types, and a WireShape gives that
 * array a name and a description. Other records then nest it through shape(), list() or or_null(),
 * and fixed vocabularies become WireValueSets that fields refer to with word_of(). A constant has
 * to stand above those that use it. The arrays at the end gather the shapes, value sets and the
 * union, so a new declaration also needs its entry there.
 */
#pragma once
// The named shapes of what the host sends its pages: the replies the command table and the payloads the
// event table declare; and of the records the pages send as command arguments (marks, points, clock
// probes, styles, text rasters, document requests), which the subsystem that owns each reads. The page
// gets an interface of each (web/runtime/contract.gen.ts); each record's reader is held to its shape by
// its tests, and `record_wire_type` (core/command_args.h) names the shape of each record argument.

#include <array>

#include "core/wire_types.h"

namespace tovenix::core::shapes {

using namespace wire;

// ---- shared ----

inline constexpr WireField kRectFields[] = {{"x", number}, {"y", number}, {"width", number}, {"height", number}};
// The first string is the name of the record on the page's side and need not match the constant:
// kRect is HostRect there. Renaming the constant leaves the page alone, renaming the string does
// not.
inline constexpr WireShape kRect{"HostRect", "A rectangle: stage units unless the command says physical pixels.",
                                 kRectFields};
// Named types for use in later fields. Plain number and text get names too, because lists are
// built from named types, as in list(kNumberType) for the loupe's cells.
inline constexpr WireType kRectType = shape(kRect);
inline constexpr WireType kNumberType = number;
inline constexpr WireType kTextType = text;

// Shared by the language choices and the three choice lists of SettingsState, so a key added here
// reaches both replies.
inline constexpr WireField kChoiceFields[] = {{"id", text}, {"label", text}};
inline constexpr WireShape kChoice{"SettingChoice", "One choice of a setting, with its label.", kChoiceFields};
inline constexpr WireType kChoiceType = shape(kChoice);

// ---- capture ----

inline constexpr WireField kCaptureCapsFields[] = {
    {"excludes_overlay", boolean}, {"continuous_backend", text}, {"capability", text}};
// Keys are spelled in the field list as they travel, so changing these to camelCase for looks
// would break the page's reading of them. The backend and the capability are plain text, not held
// to a value set.
inline constexpr WireShape kCaptureCaps{"CaptureCaps",
                                        "Reply of `capture_caps`; its keys are snake_case, unlike the rest.",
                                        kCaptureCapsFields};

// A third value of true marks a key that may be left out, here only reason. The other three are
// required, so an empty chain is an empty levels list rather than a missing one.
inline constexpr WireField kElementChainFields[] = {
    {"levels", list(kRectType)}, {"controls", boolean}, {"elevated", boolean}, {"reason", text, true}};
// Innermost first means levels[0] is the smallest element around the point and later entries are
// its containers; a reader that widens the choice step by step goes up the index.
inline constexpr WireShape kElementChain{"ElementChainReply", "Reply of `element_chain`: element rectangles innermost first.",
                                         kElementChainFields};

// known is a key of its own because three booleans cannot say that the state could not be read.
// Without it, a false shift could mean either released or unknown, so check known first.
inline constexpr WireField kModifierFields[] = {
    {"shift", boolean}, {"control", boolean}, {"alt", boolean}, {"known", boolean}};
inline constexpr WireShape kModifierState{"ModifierState", "The modifier keys held, when the host can tell.",
                                          kModifierFields};

// Presses and releases count alike: one press and its release make 2, not 1.
inline constexpr WireField kButtonChangeFields[] = {{"changes", number}};
inline constexpr WireShape kButtonChanges{
    "ButtonChanges", "Reply of `primary_button_changes`: the primary button's presses and releases handed to the page.",
    kButtonChangeFields};

// cells is a flat list with no width or height beside it, so the page has to know the 15 x 11
// layout, 165 cells in all. Changing the grid on one side alone would misplace the colours.
inline constexpr WireField kLoupeFields[] = {
    {"r", number}, {"g", number}, {"b", number}, {"cells", list(kNumberType)}};
inline constexpr WireShape kLoupeSample{
    "LoupeSample", "Reply of `loupe_pixels`: the colour under the pointer and a 15 x 11 grid of RGBA cells.",
    kLoupeFields};

// second is nullable but not optional: the key is required and holds null when there is no such
// rectangle. That differs from reason in ElementChainReply, which may be absent but is not
// declared nullable.
inline constexpr WireField kSpanFields[] = {{"frame", kRectType},
                                            {"captureScreen", kRectType},
                                            {"capture", kRectType},
                                            {"second", or_null(kRectType)},
                                            {"scale", number}};
inline constexpr WireShape kSpanReply{"SpanReply", "Reply of `span_overlay_to_second_screen`.", kSpanFields};

// kind is free text here, so the shape does not limit its words as word_of() would.
inline constexpr WireField kNoticeFields[] = {{"kind", text}, {"message", text}};
inline constexpr WireShape kNotice{"NoticeUpdate", "The notice window's content.", kNoticeFields};

// The two keys say "nothing" in different ways: no shortcut is an empty label, while no error is
// null. A test for null on the label would miss the first case.
inline constexpr WireField kAppInfoFields[] = {{"shortcutLabel", text}, {"shortcutError", or_null(text)}};
inline constexpr WireShape kAppInfo{
    "AppInfo", "Reply of `app_info`: the capture shortcut's keys (empty for none) and why it could not be registered.",
    kAppInfoFields};

// ---- long capture ----

inline constexpr WireField kLongProgressFields[] = {
    {"width", number},        {"height", number},       {"has", boolean},  {"notice", or_null(text)},
    {"png", or_null(text)},   {"viewX", number},        {"viewY", number}, {"viewW", number},
    {"viewH", number}};
// All nine keys are required, so a step without a thumbnail or notice sends null for it. width and
// height are the stitched size, not the size of the picture in png.
inline constexpr WireShape kLongProgress{
    "LongProgress", "The stitched size, a small thumbnail and the notice after each stitch step.",
    kLongProgressFields};

// ---- pins ----

inline constexpr WireField kPinMetricsFields[] = {{"label", text}};
// The true after the fields marks an open shape, whose record carries more keys than are listed.
// Only label is declared; the remaining values are not checked against this list. The mark shapes
// below pass false in the same place.
inline constexpr WireShape kPinMetrics{
    "PinMetrics", "A pin's size, scale, opacity and turns, with its label; the pin view reads the rest.",
    kPinMetricsFields, true};

// All nine keys are required, so a command that changes a single value, such as the opacity, still
// answers with the pin's whole state and the page can replace its copy outright.
inline constexpr WireField kPinSizeFields[] = {
    {"width", number},        {"height", number}, {"scale", number},  {"opacity", number}, {"clickThrough", boolean},
    {"flipX", boolean},       {"flipY", boolean}, {"rotate", number}, {"glow", number}};
// Also nested as metrics in PinSourceReply, so a change to these fields changes that reply as
// well.
inline constexpr WireShape kPinSize{"PinSize", "Reply of the commands that change a pin: its size, scale, opacity and turns.",
                                    kPinSizeFields};

// The place lies at the top level beside png instead of in a nested HostRect, and it is in logical
// pixels, where HostRect by default means stage units.
inline constexpr WireField kPinnedCaptureFields[] = {{"png", text},   {"x", number},      {"y", number},
                                                     {"width", number}, {"height", number}, {"scale", number}};
inline constexpr WireShape kPinnedCapture{
    "PinnedCapture", "Reply of `pin_current`: the pinned picture as base64 PNG and its window's place, in logical pixels.",
    kPinnedCaptureFields};

// text may be left out, as an image pin has none, while metrics is required for both kinds. Look
// at kind before reading text.
inline constexpr WireField kPinSourceFields[] = {{"kind", text}, {"text", text, true}, {"metrics", shape(kPinSize)}};
inline constexpr WireShape kPinSourceReply{
    "PinSourceReply", "Reply of `pin_source`: \"image\" or \"text\" (with its text), and the pin's metrics.", kPinSourceFields};

inline constexpr WireField kCompanionFields[] = {{"label", text}, {"visible", boolean}, {"conflict", boolean}};
inline constexpr WireShape kCompanionState{"CompanionState", "Whether a pin's companion windows show.",
                                           kCompanionFields};

// ---- text recognition ----

// A coordinate or confidence the recogniser could not give as a finite number is null.
inline constexpr WireField kRecognizedLineFields[] = {{"text", text},          {"confidence", or_null(number)},
                                                      {"x", or_null(number)},  {"y", or_null(number)},
                                                      {"width", or_null(number)}, {"height", or_null(number)}};
// Fractions hold at any display size: an x of 0.25 is pixel 200 in a picture 800 wide and pixel
// 400 in one 1600 wide. Check each number for null before multiplying, since a line may have text
// without a usable box.
inline constexpr WireShape kRecognizedLine{
    "RecognizedLine", "One line `recognize_text` found: its text, confidence and box as fractions of the picture's width and height.",
    kRecognizedLineFields};

// error is required text and cannot be null, unlike failure in RecordingStop, so a test for null
// does not tell whether the listing worked.
inline constexpr WireField kOcrLanguagesFields[] = {
    {"available", list(kTextType)}, {"missing", list(kTextType)}, {"error", text}};
inline constexpr WireShape kOcrLanguages{
    "OcrLanguages", "Reply of `ocr_languages`: the wanted languages installed and missing, or why none could be listed.",
    kOcrLanguagesFields};

// ---- recording ----

inline constexpr WireField kRecordingStopFields[] = {
    {"seconds", number}, {"path", text}, {"ok", boolean}, {"sealed", boolean}, {"failure", or_null(text)}};
// path is required text even when ok is false, so its presence does not prove that the clip is
// usable. failure is the one key that may be null.
inline constexpr WireShape kRecordingStop{
    "RecordingStop", "Reply of `record_stop`: the clip's length and file, and what went wrong if anything did.",
    kRecordingStopFields};

// soundNote is both nullable and optional, and the two differ: a missing key means no recording is
// live, while null means one is live with nothing to note. overlayLeftOut can be missing but not
// null.
inline constexpr WireField kRecordingStatusFields[] = {{"live", boolean},
                                                       {"frames", number},
                                                       {"elapsed", number},
                                                       {"failed", boolean},
                                                       {"soundNote", or_null(text), true},
                                                       {"overlayLeftOut", boolean, true}};
inline constexpr WireShape kRecordingStatus{
    "RecordingStatus",
    "Reply of `record_status`; the sound note and the overlay flag come only while a recording is live.",
    kRecordingStatusFields};

// The page's own time comes back with the host's reading, so the page can pair an answer with the
// probe it sent. The two numbers come from different clocks and cannot be compared directly.
inline constexpr WireField kClockProbeFields[] = {{"frontBeforeMs", number}, {"nativeSec", number}};
inline constexpr WireShape kClockProbeReply{
    "ClockProbeReply", "Reply of `record_probe`: the page's time it sent, and the host's clock read on arrival.",
    kClockProbeFields};

// The range may differ from the one the page asked for, because it is clamped; the page should
// take these values over its own.
inline constexpr WireField kTrimFields[] = {{"start", number}, {"end", number}};
inline constexpr WireShape kTrimRange{"TrimRange", "Reply of `record_trim`: the kept range in seconds, clamped.",
                                      kTrimFields};

// id keeps the exports apart when events of more than one arrive. done is a fraction, so 0.25 is a
// quarter finished, not a quarter of a percent.
inline constexpr WireField kExportProgressFields[] = {{"id", number}, {"format", text}, {"done", number}};
inline constexpr WireShape kExportProgress{
    "ExportProgress", "How far a save's or copy's export got (0 to 1), by the export's number.",
    kExportProgressFields};

// ---- settings and updates ----

inline constexpr WireField kLanguageFields[] = {{"language", text}, {"choices", list(kChoiceType)}, {"chosen", boolean}};
// Reading and setting the language give the same reply, so the page can handle a change just as it
// handles the first read.
inline constexpr WireShape kLanguageState{"LanguageState", "Reply of `get_language` and `set_language`.",
                                          kLanguageFields};

// keys is nullable but required, so an action without a shortcut still has its row and label.
inline constexpr WireField kShortcutRowFields[] = {{"id", text}, {"label", text}, {"keys", or_null(text)}};
inline constexpr WireShape kShortcutRow{"ShortcutRow", "One action's shortcut, none when it has no keys.",
                                        kShortcutRowFields};
// Has to stand between kShortcutRow, which it wraps, and kSettingsFields, which lists it.
inline constexpr WireType kShortcutRowType = shape(kShortcutRow);

// Nested as updateStatus in SettingsState. version is required and null when there is none to
// name.
inline constexpr WireField kUpdateStatusFields[] = {{"kind", text}, {"version", or_null(text)}};
inline constexpr WireShape kUpdateStatus{"UpdateStatus", "The update check's state: a check starting, its outcome.",
                                         kUpdateStatusFields};

// copyAs, textLayout and punctuation each travel with the list of their choices, so the page needs
// no list of its own. No key here is optional: a reply carries the whole state and not a set of
// changes.
inline constexpr WireField kSettingsFields[] = {{"version", text},
                                                {"launchAtLogin", boolean},
                                                {"copyAs", text},
                                                {"copyAsChoices", list(kChoiceType)},
                                                {"textLayout", text},
                                                {"textLayoutChoices", list(kChoiceType)},
                                                {"punctuation", text},
                                                {"punctuationChoices", list(kChoiceType)},
                                                {"shortcuts", list(kShortcutRowType)},
                                                {"autoCheckUpdates", boolean},
                                                {"updateConfigured", boolean},
                                                {"updateStatus", shape(kUpdateStatus)}};
inline constexpr WireShape kSettingsState{"SettingsState", "The settings window's state.", kSettingsFields};

// state cannot be null, so a failed restore still returns the full settings beside error, and the
// window can redraw from them.
inline constexpr WireField kRestoreFields[] = {{"state", shape(kSettingsState)}, {"error", or_null(text)}};
inline constexpr WireShape kRestoreReply{"RestoreReply", "Reply of `restore_defaults`.", kRestoreFields};

// Only kind is required. The rest depends on the stage, such as percent while downloading or
// reason after a failure, so a reader has to settle kind first.
inline constexpr WireField kUpdatePanelFields[] = {
    {"kind", text}, {"version", text, true}, {"percent", number, true}, {"reason", text, true}};
inline constexpr WireShape kUpdatePanel{"UpdatePanel", "The update panel: download, downloading, install, busy or failed.",
                                        kUpdatePanelFields};

// ---- documents ----

inline constexpr WireField kDocFields[] = {{"id", text},
                                           {"from", text},
                                           {"title", text},
                                           {"lang", text},
                                           {"region", or_null(text)},
                                           {"version", or_null(text)},
                                           {"effective", or_null(text)},
                                           {"ready", boolean},
                                           {"body", or_null(text)}};
// Stricter than DocRequestRecord: title and lang must be given here, and the keys that may be null
// still have to be present. ready is the host's addition and has no counterpart in the request.
inline constexpr WireShape kDocRecord{"DocRecord", "The document the document window shows, as the host keeps it.",
                                      kDocFields};

// ---- the pages' own appearance events ----

inline constexpr WireField kAppearanceChangedFields[] = {{"choice", text}, {"from", text}};
// from names the sender, so a page that receives the event can tell its own from another's.
inline constexpr WireShape kAppearanceChanged{"AppearanceChanged", "A page's new appearance choice.",
                                              kAppearanceChangedFields};
inline constexpr WireField kAppearanceAskedFields[] = {{"from", text}};
inline constexpr WireShape kAppearanceAsked{"AppearanceAsked", "A page asking the others for the appearance choice.",
                                            kAppearanceAskedFields};

// ---- annotation marks (sent by the page) ----

// The records the page sends for its marks, one shape per kind, tagged by "kind", positions and sizes
// in stage units. The page builds them from this declaration's generated types; the host's reader
// (marks/mark_input.cpp) reads exactly these keys, which its test checks against this list, and the
// round-trip test feeds it what the page's conversion gives for every kind.
// The words of a mark's styles. The host's names (marks/mark_names.cpp) are these lists, each enumerator
// of marks/mark.h at the index of its word; the page's unions of the same names are generated from them.
inline constexpr std::string_view kLineStyleWords[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
// Positions matter as well as spelling. "dash" is at index 1; a word inserted before it would move
// it to 2, which the host's enumerator for "dot" holds. A new word therefore has to go in at the
// same place in the enumeration.
inline constexpr WireValueSet kLineStyles{"LineStyle", "A line's dash pattern.", kLineStyleWords};
// No fill is a word of its own, at index 0, rather than a null or a missing key.
inline constexpr std::string_view kFillStyleWords[] = {"none", "solid", "translucent", "multiply"};
inline constexpr WireValueSet kFillStyles{"FillStyle", "A shape's fill.", kFillStyleWords};
// These words also end the fill list, but at other indices: "translucent" is 0 here and 2 there.
// An index from one list must not be looked up in the other.
inline constexpr std::string_view kBlendWords[] = {"translucent", "multiply"};
inline constexpr WireValueSet kBlends{"Blend", "How a highlighter's ink meets the picture.", kBlendWords};
inline constexpr std::string_view kShapeKindWords[] = {"rect", "ellipse", "circle"};
inline constexpr WireValueSet kShapeKinds{"ShapeKind", "A shape's outline.", kShapeKindWords};
inline constexpr std::string_view kLineModeWords[] = {"line", "poly", "curve"};
inline constexpr WireValueSet kLineModes{"LineMode", "How a line runs through its points.", kLineModeWords};
// One set serves both ends of a line. "none" lets startHead and endHead be required while either
// end stays bare.
inline constexpr std::string_view kHeadKindWords[] = {"none", "triangle", "open", "stealth", "dot", "diamond", "bar"};
inline constexpr WireValueSet kHeadKinds{"HeadKind", "The head at one end of a line.", kHeadKindWords};
inline constexpr std::string_view kStepFaceWords[] = {"fill", "ring", "hollow", "plain", "square"};
inline constexpr WireValueSet kStepFaces{"StepFace", "How a step badge is drawn.", kStepFaceWords};
// The badge's number itself travels as a plain number in n; the series only says how to write it.
inline constexpr std::string_view kStepSeriesWords[] = {"decimal", "roman", "upper", "lower"};
inline constexpr WireValueSet kStepSeries{"StepSeries", "How a step badge writes its number.", kStepSeriesWords};
inline constexpr std::string_view kCoverModeWords[] = {"mosaic", "blur", "solid"};
inline constexpr WireValueSet kCoverModes{"CoverMode", "What a cover puts over the picture.", kCoverModeWords};
inline constexpr std::string_view kEraseShapeWords[] = {"rect", "brush"};
inline constexpr WireValueSet kEraseShapes{"EraseShape", "An erase's form: a rectangle or a brushed path.",
                                           kEraseShapeWords};
// The brushed form is called "pen" for a cover and "brush" for an erase, so the two sets cannot
// stand in for each other although both begin with "rect".
inline constexpr std::string_view kCoverShapeWords[] = {"rect", "pen"};
inline constexpr WireValueSet kCoverShapes{"CoverShape", "A cover's form: a rectangle or a brushed path.",
                                           kCoverShapeWords};

inline constexpr WireField kMarkPointFields[] = {{"x", number}, {"y", number}};
inline constexpr WireShape kMarkPoint{"MarkPoint", "A point of a mark, in stage units.", kMarkPointFields};
inline constexpr WireType kMarkPointType = shape(kMarkPoint);
// One list type for pen, line, erase and cover marks, so a change to MarkPoint reaches all four.
inline constexpr WireType kMarkPoints = list(kMarkPointType);

// None of the twelve keys is optional: an ellipse sends a radius too, and an unrotated shape sends
// its rotation.
inline constexpr WireField kShapeMarkFields[] = {
    {"x", number},    {"y", number},     {"width", number}, {"height", number}, {"color", text},     {"stroke", number},
    {"shape", word_of(kShapeKinds)}, {"line", word_of(kLineStyles)}, {"radius", number}, {"fill", word_of(kFillStyles)},    {"rotation", number}, {"marker", boolean}};
// The last argument is the word the record carries under "kind"; the false before it is the
// open-shape flag, spelled out to reach the tag. This tag equals the name of the record's own
// shape key, but the two do not clash because the tag travels under another key.
inline constexpr WireShape kShapeMark{"ShapeMarkRecord", "A rectangle, ellipse or circle, or the pen tool's box.",
                                      kShapeMarkFields, false, "shape"};

// blend is required even when highlight is false, though it describes a highlighter's ink;
// highlight is what tells the two strokes apart.
inline constexpr WireField kPenMarkFields[] = {{"points", kMarkPoints}, {"color", text}, {"stroke", number},
                                               {"highlight", boolean},  {"line", word_of(kLineStyles)},  {"blend", word_of(kBlends)}};
inline constexpr WireShape kPenMark{"PenMarkRecord", "A freehand or highlighter stroke.", kPenMarkFields, false, "pen"};

// The points carry all the geometry, without a box. mode decides how they are joined, so the same
// three points can make a polyline or a curve.
inline constexpr WireField kLineMarkFields[] = {{"mode", word_of(kLineModes)}, {"points", kMarkPoints},
                                                {"color", text},               {"stroke", number},
                                                {"line", word_of(kLineStyles)}, {"arrow", boolean},
                                                {"startHead", word_of(kHeadKinds)}, {"endHead", word_of(kHeadKinds)}};
inline constexpr WireShape kLineMark{"LineMarkRecord", "A straight line, polyline or curve, with its heads.",
                                     kLineMarkFields, false, "line"};

// The box is required for both forms, while points may be left out because a rectangle has no use
// for them. A reader has to go by shape, not by which keys are present.
inline constexpr WireField kEraseMarkFields[] = {{"shape", word_of(kEraseShapes)},   {"x", number},     {"y", number},
                                                 {"width", number}, {"height", number}, {"points", kMarkPoints, true},
                                                 {"size", number},  {"original", boolean, true}};
inline constexpr WireShape kEraseMark{"EraseMarkRecord", "An erased rectangle or brushed path.", kEraseMarkFields,
                                      false, "erase"};

// The five note keys are optional one by one, and the shape does not tie them together. A reader
// therefore has to settle what a partial set means, for example notePixels without noteW.
inline constexpr WireField kStepMarkFields[] = {
    {"x", number},           {"y", number},           {"n", number},         {"color", text},
    {"face", word_of(kStepFaces)}, {"series", word_of(kStepSeries)},        {"size", number},      {"arrow", boolean},
    {"guide", number},       {"noteX", number, true}, {"noteY", number, true}, {"noteW", number, true},
    {"noteH", number, true}, {"notePixels", text, true}};
inline constexpr WireShape kStepMark{"StepMarkRecord", "A numbered badge, with its callout note as a base64 raster.",
                                     kStepMarkFields, false, "step"};

// The words are not in this record, only their raster, so the host cannot lay the text out again
// from it. x and y are in stage units, whereas pixelWidth and pixelHeight count the raster's own
// pixels. The shadow has a raster and a place but no size key.
inline constexpr WireField kTextMarkFields[] = {
    {"x", number},        {"y", number},   {"pixelWidth", number},         {"pixelHeight", number},
    {"pixels", text},     {"shadowPixels", text, true}, {"shadowX", number, true}, {"shadowY", number, true}};
inline constexpr WireShape kTextMark{"TextMarkRecord", "A text or watermark the page drew, as base64 rasters.",
                                     kTextMarkFields, false, "text"};

// Unlike in an erase record, shape may be left out here, so a reader needs a rule for a cover that
// names no form. points serves the "pen" form.
inline constexpr WireField kCoverMarkFields[] = {
    {"x", number},     {"y", number},    {"width", number},       {"height", number},     {"mode", word_of(kCoverModes)},
    {"amount", number}, {"color", text}, {"shape", word_of(kCoverShapes), true},   {"grain", number, true}, {"points", kMarkPoints, true}};
inline constexpr WireShape kCoverMark{"CoverMarkRecord", "A mosaic, blur or solid cover over a box or a brushed path.",
                                      kCoverMarkFields, false, "cover"};

// Every kind of mark record, in the order the host's reader knows them; the page's `MarkRecord` is
// their union.
inline constexpr std::array kMarkRecords = {&kShapeMark, &kPenMark,  &kLineMark, &kEraseMark,
                                            &kStepMark,  &kTextMark, &kCoverMark};
// The tags have to differ from one member to the next, since "kind" alone tells the reader which
// fields to expect. A new kind goes into both kMarkRecords and kAll.
inline constexpr WireUnion kMarkRecord{"MarkRecord", "One annotation record the page sends, tagged by its kind.",
                                       kMarkRecords};

// ---- the other records the page sends ----

// A clock probe around one round trip: the page's clock before and after it, the host's clock read in
// between. Its reader (record/probe_input.cpp) takes a value left out as 0, and also reads the three
// values as an array in this order.
inline constexpr WireField kClockProbeRecordFields[] = {
    {"frontBeforeMs", number, true}, {"frontAfterMs", number, true}, {"nativeSec", number, true}};
// The host's reading falls somewhere between the page's two: with 1000 before and 1040 after, it
// was taken within those 40 units. ClockProbeReply holds only the first two parts, as the page
// learns the third when the reply arrives.
inline constexpr WireShape kClockProbeRecord{"ClockProbeRecord", "A clock probe the page took, for the recording's clock.",
                                       kClockProbeRecordFields};

// A live mark's restyle while recording (record/live_annotation.cpp): only the fields given change, and
// null leaves a field as it is.
inline constexpr WireField kMarkStyleFields[] = {
    {"color", or_null(text), true},  {"stroke", or_null(number), true}, {"radius", or_null(number), true},
    {"fill", or_null(word_of(kFillStyles)), true},   {"line", or_null(word_of(kLineStyles)), true},
    {"blend", or_null(word_of(kBlends)), true},       {"highlight", or_null(boolean), true},
    {"shape", or_null(word_of(kShapeKinds)), true},  {"face", or_null(word_of(kStepFaces)), true},
    {"series", or_null(word_of(kStepSeries)), true}, {"mode", or_null(word_of(kCoverModes)), true},     {"amount", or_null(number), true}};
// Null and a missing key both mean no change, so taking a fill away needs the word "none". The
// fields cover several kinds of mark at once, such as face and series for step badges, and none of
// them moves or resizes the mark's box.
inline constexpr WireShape kMarkStyle{"MarkStyleRecord", "The style fields a live mark changes to while recording.",
                                      kMarkStyleFields};

// A live text mark's new text and raster (record/live_annotation.cpp); a position or size left out is 0.
// Its reader also takes the six values as an array in this order.
inline constexpr WireField kTextRasterFields[] = {{"text", text},
                                                  {"x", number, true},
                                                  {"y", number, true},
                                                  {"pixelWidth", number, true},
                                                  {"pixelHeight", number, true},
                                                  {"pixels", text}};
// Unlike TextMarkRecord, this one carries the words as well as the raster. The field order is part
// of the contract, because the array form has no keys: text comes first, then x, y, pixelWidth,
// pixelHeight, and pixels last. Only text and pixels are required.
inline constexpr WireShape kTextRaster{"TextRasterRecord", "A live text mark's new text, with its raster in base64.",
                                       kTextRasterFields};

// A request to show a document (docs/doc_request.cpp); its reader also takes the eight values as an
// array in this order.
inline constexpr WireField kDocRequestFields[] = {{"id", text},
                                                 {"from", text},
                                                 {"title", or_null(text), true},
                                                 {"lang", or_null(text), true},
                                                 {"region", or_null(text), true},
                                                 {"version", or_null(text), true},
                                                 {"effective", or_null(text), true},
                                                 {"body", or_null(text), true}};
// Only id and from must be given; the other six may be null or absent, so a reader has to accept
// both. A new field belongs at the end, since one put in the middle would shift the values of the
// array form.
inline constexpr WireShape kDocRequest{"DocRequestRecord",
                                       "A page's request to show a document, from the window it names.", kDocRequestFields};

// Every named shape, in the order the page's interfaces are written.
inline constexpr std::array kAll = {
    &kRect,           &kChoice,          &kCaptureCaps,     &kElementChain,   &kModifierState,
    &kButtonChanges,  &kLoupeSample,     &kSpanReply,       &kNotice,         &kAppInfo,
    &kLongProgress,   &kPinMetrics,      &kPinSize,         &kPinnedCapture,  &kPinSourceReply,
    &kCompanionState, &kRecognizedLine,  &kOcrLanguages,    &kRecordingStop,  &kRecordingStatus,
    &kClockProbeReply, &kTrimRange,      &kExportProgress,  &kLanguageState,  &kShortcutRow,
    &kUpdateStatus,   &kSettingsState,   &kRestoreReply,    &kUpdatePanel,    &kDocRecord,
    &kAppearanceChanged, &kAppearanceAsked,
    &kMarkPoint,      &kShapeMark,       &kPenMark,         &kLineMark,       &kEraseMark,
    &kStepMark,       &kTextMark,        &kCoverMark,
    &kClockProbeRecord, &kMarkStyle,       &kTextRaster,      &kDocRequest,
};

// Every named set of words, written before the shapes.
inline constexpr std::array kAllValueSets = {&kLineStyles, &kFillStyles, &kBlends,     &kShapeKinds,
                                             &kLineModes,  &kHeadKinds,  &kStepFaces,  &kStepSeries,
                                             &kCoverModes, &kEraseShapes, &kCoverShapes};

// Every named union, written after the shapes.
inline constexpr std::array kAllUnions = {&kMarkRecord};

}  // namespace tovenix::core::shapes
