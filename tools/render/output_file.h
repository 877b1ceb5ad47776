// Files that appear only when complete: everything is written to a temporary
// file beside the destination, which is renamed over it at the end. A failed
// or interrupted run removes the temporary file and leaves the destination as
// it was.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "framework/errors/error.h"

namespace quarrion::render {

// A reserved temporary file beside `destination`.
class TempFile {
 public:
  static tessel::Result<std::unique_ptr<TempFile>> Reserve(const std::string& destination);
  ~TempFile();  // removes the temporary file unless committed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  // The descriptor of the open temporary file; TakeFd hands it over.
  int TakeFd();
  // Renames the temporary file to the destination.
  tessel::Result<void> Commit();

 private:
  TempFile() = default;
  std::string destination_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// True when both paths name the same existing file (also through links).
bool SameFile(const std::string& a, const std::string& b);

// True when both paths lead to one file, existing or still to be written:
// SameFile, or the same name in the same folder however the folder is
// spelled (relative, absolute, through linked folders).
bool SamePlace(const std::string& a, const std::string& b);

// The libsndfile major format for a file name's extension, 0 when unknown.
int MajorFormatFor(const std::string& path);

// A sound file being written through a TempFile.
class SoundOutput {
 public:
  // Chooses the format from the extension of `path`; keeps the input's
  // sample encoding when it is a plain one (PCM, float) the output type can
  // hold, or the input's codec when the output is of the input's type, and
  // otherwise takes the type's usual encoding; `floatSamples` asks for 32-bit
  // floating-point samples.
  static tessel::Result<std::unique_ptr<SoundOutput>> Create(const std::string& path, int rate,
                                                             int channels, int inputFormat,
                                                             bool floatSamples = false);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  tessel::Result<void> Write(const float* interleaved, sf_count_t frames);
  // Finishes the file under its temporary name; Commit does this too.
  tessel::Result<void> Close();
  const std::string& temporaryPath() const { return temp_->path(); }
  // Samples beyond full scale so far, which an integer encoding clipped, and
  // the largest magnitude written.
  int64_t clipped() const { return clipped_; }
  float peak() const { return peak_; }
  tessel::Result<void> Commit();

 private:
  SoundOutput() = default;
  std::string path_;
  std::unique_ptr<TempFile> temp_;
  SNDFILE* file_ = nullptr;
  int channels_ = 0;
  bool integer_ = false;  // the encoding clips at full scale
  int64_t clipped_ = 0;
  float peak_ = 0;
};

}  // namespace quarrion::render
