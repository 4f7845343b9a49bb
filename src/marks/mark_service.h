#pragma once
// What the core and the other subsystems ask of the annotation marks beyond the mark library itself
// (marks/rasterizer.h and its neighbours, which every subsystem links directly). `App::marks` holds
// one; this base class is the absent mark-up editor. Entries are added here, each with its absent
// behaviour as the body, when the editor needs to be reached from outside its folder.

namespace tovenix::marks {

class MarkService {
 public:
  virtual ~MarkService() = default;
  virtual bool built() const { return false; }
};

}  // namespace tovenix::marks
