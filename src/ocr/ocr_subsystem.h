#pragma once
// Text recognition as the application holds it: the recogniser, whose engine threads live as long as
// the program.

#include <memory>

#include "ocr/recognizer.h"
#include "ocr/text_recognition_service.h"

namespace tovenix::ocr {

class OcrSubsystem final : public TextRecognitionService {
 public:
  explicit OcrSubsystem(std::unique_ptr<Recognizer> recognizer) : recognizer_(std::move(recognizer)) {}
  bool built() const override { return true; }
  void cancel_recognitions() override { recognizer_->cancel_all(); }
  Recognizer& recognizer() { return *recognizer_; }

 private:
  std::unique_ptr<Recognizer> recognizer_;
};

}  // namespace tovenix::ocr
